#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "audio-io/device/callback/block_renderer.hpp"

// Writes a fixed value per channel and keeps the frame counts it was asked for (preallocated,
// so rendering allocates nothing).
class ConstantRenderer final : public audio_io::BlockRenderer {
public:
    ConstantRenderer(float left, float right, std::shared_ptr<std::atomic<bool>> destroyed = nullptr)
        : left_(left), right_(right), destroyed_(std::move(destroyed)) {
        calls.reserve(64);
    }
    ~ConstantRenderer() override {
        if (destroyed_) destroyed_->store(true);
    }
    void render_block(std::span<float> left, std::span<float> right, std::size_t frames) noexcept override {
        if (calls.size() < calls.capacity()) calls.push_back(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = left_;
            right[i] = right_;
        }
    }
    std::vector<std::size_t> calls;

private:
    float left_;
    float right_;
    std::shared_ptr<std::atomic<bool>> destroyed_;
};
