#include <GL/gl.h>
#include <GL/glext.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "ui-toolkit/render.hpp"

namespace ui_toolkit {

struct GlRenderer::Impl {
    ImGuiContext* imgui = nullptr;
    GLuint atlas = 0;
    std::uint64_t uploaded_version = 0;
    int uploaded_w = 0, uploaded_h = 0;
    Tessellator tessellator;

    Impl() {
        // Dear ImGui's context exists only because its GL back end keeps state in it; none of
        // its widgets, windows or font atlas are used.
        IMGUI_CHECKVERSION();
        imgui = ImGui::CreateContext();
        ImGui::SetCurrentContext(imgui);
        ImGui::GetIO().IniFilename = nullptr;
        // The back end uploads the toolkit's font atlas when it starts; a single blank texel
        // stands in for it, so the default font is never rasterised (nothing draws with it).
        ImFontAtlas& unused = *ImGui::GetIO().Fonts;
        unused.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(1));
        unused.TexPixelsAlpha8[0] = 0;
        unused.TexWidth = unused.TexHeight = 1;
        ImGui_ImplOpenGL3_Init("#version 330");
        ImGui_ImplOpenGL3_NewFrame();  // creates its shaders and buffers
        glGenTextures(1, &atlas);
        glBindTexture(GL_TEXTURE_2D, atlas);
        // Glyph quads sit on whole device pixels at the glyph's own size and fills sample the
        // middle of the white block, so every sample falls on a texel centre: nearest gives what
        // linear would, and the software rasteriser's linear filter costs several times more.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The atlas holds coverage only; it is read as white with the coverage for alpha.
        const GLint white_with_coverage[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_coverage);
        tessellator.set_texture_handles(atlas);
    }
    ~Impl() {
        ImGui::SetCurrentContext(imgui);
        glDeleteTextures(1, &atlas);
        ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext(imgui);
    }

    void upload(const text::Atlas& a) {
        if (a.version() == uploaded_version) return;
        glBindTexture(GL_TEXTURE_2D, atlas);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (a.width() != uploaded_w || a.height() != uploaded_h) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, a.width(), a.height(), 0, GL_RED, GL_UNSIGNED_BYTE, a.coverage().data());
            uploaded_w = a.width();
            uploaded_h = a.height();
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, a.width(), a.height(), GL_RED, GL_UNSIGNED_BYTE, a.coverage().data());
        }
        uploaded_version = a.version();
    }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
GlRenderer::~GlRenderer() = default;

const TessellationStats& GlRenderer::render(const FrameOutput& frame, Context& ctx, int fw, int fh, Color32 clear) {
    ImGui::SetCurrentContext(impl_->imgui);
    const TessellationStats& stats = impl_->tessellator.tessellate(frame, ctx, clear);
    ctx.fonts([&](text::Fonts& fonts) { impl_->upload(fonts.atlas()); });
    glViewport(0, 0, fw, fh);
    std::uint8_t c[4];
    clear.to_unmultiplied(c);
    glClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(impl_->tessellator.draw_data());
    return stats;
}

std::vector<std::uint8_t> GlRenderer::read_pixels(int w, int h) const {
    std::vector<std::uint8_t> rows(std::size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL rows run bottom up.
    std::vector<std::uint8_t> out(rows.size());
    const std::size_t stride = std::size_t(w) * 4;
    for (int y = 0; y < h; ++y)
        std::copy_n(&rows[std::size_t(h - 1 - y) * stride], stride, &out[std::size_t(y) * stride]);
    return out;
}

}  // namespace ui_toolkit
