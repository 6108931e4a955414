/*
 * Checks the small steps on either side of running the model: cutting a segment out of the song
 * into left and right buffers, choosing tensor names and thread count, and checking the output's
 * shape.
 */
#include <gtest/gtest.h>

#include "demix-core/separation/runtime/session.hpp"
#include "demix-core/separation/runtime/tensor.hpp"

namespace {

using namespace demix_core::separation;
using namespace demix_core::separation::runtime;

TEST(SegmentInput, InterleavedAndPlanarFramesThenZeros) {
    const pcm_core::AudioBuffer interleaved{pcm_core::Stereo{}, {1, -1, 2, -2, 3, -3}, 44100, false};
    const pcm_core::AudioBuffer planar{pcm_core::Stereo{}, {1, 2, 3, -1, -2, -3}, 44100, true};
    for (const auto* input : {&interleaved, &planar}) {
        // Filled with 9 beforehand, so an entry that fill_segment leaves alone would show. From
        // frame 1 of 3, two frames are copied and the other two must become 0.
        std::vector<float> left(4, 9.0f), right(4, 9.0f);
        ASSERT_TRUE(fill_segment(left, right, *input, 1, {}));
        EXPECT_EQ(left, (std::vector<float>{2, 3, 0, 0}));
        EXPECT_EQ(right, (std::vector<float>{-2, -3, 0, 0}));
    }
    std::vector<float> left(2, 9.0f), right(2, 9.0f);
    // The frames left, 3 - 7, would wrap around in unsigned arithmetic, so such a start must count
    // as none left.
    ASSERT_TRUE(fill_segment(left, right, interleaved, 7, {}));  // wholly past the end
    EXPECT_EQ(left, (std::vector<float>{0, 0}));

    SeparationOptions fired;
    fired.cancel = sync_core::new_cancel_token();
    sync_core::cancel_token_fire(*fired.cancel);
    auto r = fill_segment(left, right, interleaved, 0, fired);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, SeparationError::Kind::Cancelled);
}

TEST(SegmentOutput, ShapeCheck) {
    struct Case {
        std::vector<std::int64_t> shape;
        std::string text;  // empty when accepted
    };
    // Accepted shapes have four dimensions, the first 1 and the third 2. Stem and frame counts are
    // free here; a missing specialist row is caught when the segment is accumulated.
    const Case cases[] = {
        {{1, 4, 2, 343980}, ""},
        {{1, 1, 2, 10}, ""},
        {{4, 2, 343980}, "inference failed: unexpected HTDemucs output shape: [4, 2, 343980]"},
        {{1, 4, 1, 343980}, "inference failed: unexpected HTDemucs output shape: [1, 4, 1, 343980]"},
        {{2, 4, 2, 5}, "inference failed: unexpected HTDemucs output shape: [2, 4, 2, 5]"},
        {{}, "inference failed: unexpected HTDemucs output shape: []"},
    };
    for (const auto& c : cases) {
        auto r = check_output_shape(c.shape);
        EXPECT_EQ(r ? std::string() : fmt_separation_error(r.error()), c.text);
    }
}

TEST(SegmentOutput, ModelInputAndOutputNames) {
    // The preferred name wins at any position; without it the first in the list is used.
    EXPECT_EQ(*choose_model_input({"aux", "mix"}), "mix");
    EXPECT_EQ(*choose_model_input({"audio"}), "audio");
    EXPECT_EQ(fmt_separation_error(choose_model_input({}).error()), "inference failed: model has no inputs");
    EXPECT_EQ(*choose_model_output({"a", "stems"}), "stems");
    EXPECT_EQ(*choose_model_output({"out", "extra"}), "out");
    EXPECT_EQ(fmt_separation_error(choose_model_output({}).error()), "inference failed: model has no outputs");
}

TEST(SegmentOutput, InferenceThreads) {
    // The thread count is held between 1 and 8.
    EXPECT_EQ(separation_intra_op_threads(16), 8u);
    EXPECT_EQ(separation_intra_op_threads(8), 8u);
    EXPECT_EQ(separation_intra_op_threads(3), 3u);
    EXPECT_EQ(separation_intra_op_threads(0), 1u);
}

}  // namespace
