#pragma once

#include <onnxruntime_c_api.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "onnx-core/model_runtime_error.hpp"

namespace onnx_core::session {

namespace detail {
// Owns one runtime object and releases it with the matching release function.
template <typename T, void (*OrtApi::*Release)(T*)>
class Handle {
public:
    Handle() noexcept = default;
    Handle(const OrtApi* api, T* raw) noexcept : api_(api), raw_(raw) {}
    Handle(Handle&& other) noexcept : api_(other.api_), raw_(std::exchange(other.raw_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            api_ = other.api_;
            raw_ = std::exchange(other.raw_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    T* get() const noexcept { return raw_; }
    const OrtApi* api() const noexcept { return api_; }
    explicit operator bool() const noexcept { return raw_ != nullptr; }
    void reset() noexcept {
        if (raw_ != nullptr) (api_->*Release)(raw_);
        raw_ = nullptr;
    }

private:
    const OrtApi* api_ = nullptr;
    T* raw_ = nullptr;
};
}  // namespace detail

using SessionOptions = detail::Handle<OrtSessionOptions, &OrtApi::ReleaseSessionOptions>;
using Session = detail::Handle<OrtSession, &OrtApi::ReleaseSession>;
using Value = detail::Handle<OrtValue, &OrtApi::ReleaseValue>;

// Run options shared with cancellation callbacks, which hold them weakly.
class RunOptions {
public:
    RunOptions(const OrtApi* api, OrtRunOptions* raw) noexcept : handle_(api, raw) {}
    OrtRunOptions* get() const noexcept { return handle_.get(); }
    // Makes a run in progress (and later runs) stop early; safe from any thread.
    std::expected<void, std::string> set_terminate() const;

private:
    detail::Handle<OrtRunOptions, &OrtApi::ReleaseRunOptions> handle_;
};

// Session options for a model: memory pattern off, CPU provider without its arena,
// the wanted intra-op threads (1 for 0) and one inter-op thread.
std::expected<SessionOptions, std::string> new_session_builder(unsigned intra_op_threads);

std::expected<void, std::string> set_graph_optimization_level(SessionOptions& options, GraphOptimizationLevel level);

// Whether the intra-op threads spin while they wait for work (the runtime's default) or sleep,
// leaving their cores to other threads between the model's parallel sections.
std::expected<void, std::string> set_intra_op_spinning(SessionOptions& options, bool spin);

// A session from a plain or packed model file; the options are consumed in every case.
std::expected<Session, identity::ModelRuntimeError> load_model_session(SessionOptions options,
                                                                       const std::filesystem::path& model_path);

std::expected<std::vector<std::string>, std::string> session_input_names(const Session& session);
std::expected<std::vector<std::string>, std::string> session_output_names(const Session& session);

std::expected<std::shared_ptr<RunOptions>, std::string> new_run_options();

// A float tensor of that shape holding a copy of the values.
std::expected<Value, std::string> make_f32_tensor(std::span<const std::int64_t> shape, std::span<const float> values);

// A float tensor of that shape over the caller's values, without a copy: they must stay in
// place, unchanged, for as long as the tensor lives. The runtime only reads input tensors.
std::expected<Value, std::string> make_f32_tensor_over(std::span<const std::int64_t> shape,
                                                       std::span<const float> values);

struct NamedValue {
    std::string name;
    Value value;
};

// Runs the session on the named inputs and returns every output of the model, by name.
std::expected<std::vector<NamedValue>, std::string> run_session(const Session& session, const RunOptions* run_options,
                                                                std::span<const std::pair<std::string, const Value*>> inputs);

const Value* find_output(const std::vector<NamedValue>& outputs, std::string_view name);

// Shape and data of a float tensor; the view lives as long as the value.
struct F32TensorView {
    std::vector<std::int64_t> shape;
    std::span<const float> data;
};
std::expected<F32TensorView, std::string> f32_tensor_view(const Value& value);

}  // namespace onnx_core::session
