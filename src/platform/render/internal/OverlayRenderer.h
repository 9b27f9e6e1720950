#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/GUI.h"
#include "platform/render/internal/FontAtlas.h"
#include "platform/render/internal/FontOnDemand.h"
#include "platform/render/internal/GlApi.h"
#include "platform/render/internal/GlyphQuadStream.h"
#include "platform/render/internal/GpuResourceCache.h"
#include "platform/render/internal/TextLayout.h"

namespace Engine {

// Draws a frame's immediate-mode GUI commands over the finished frame, in screen pixels from
// the top left, alpha-blended over what is there: text in the packaged font laid out by its
// style (TextLayout; text areas and word-wrapping styles wrapped to the rectangle's width, the
// layout kept while text, style and size stay the same), textures stretched over their
// rectangle, each clipped to its rectangle and its clip region. It draws into the screen-sized
// output, so it stays sharp whatever the render scale. Needs the context current from
// construction to destruction.
//
// A software rasteriser spends a frame's time per pixel and per draw call, so the frame's
// vertices go up in one upload, consecutive commands that share a texture, a scissor box and
// blending are drawn in one call, state is set only when it changes, what would change no pixel
// (clipped away, fully transparent) is left out, and opaque images are written without blending.
class OverlayRenderer {
  public:
    // The font is opened when text is first drawn; without it text is left out, logged once.
    explicit OverlayRenderer(std::filesystem::path fontFile = FontAtlas::PackagedFontFile());
    ~OverlayRenderer();
    OverlayRenderer(const OverlayRenderer&) = delete;
    OverlayRenderer& operator=(const OverlayRenderer&) = delete;

    // Draws into `framebuffer` of that size; touches nothing when there are no commands.
    void Draw(const std::vector<GUI::Command>& commands, GLuint framebuffer, int width, int height);

  private:
    struct Vertex {
        float x, y, u, v;
        Color color;
    };
    struct Corners {
        float x0, y0, x1, y1;
    };
    // Pixel columns [left, right) and rows [top, bottom) from the top left.
    struct Box {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool Empty() const { return right <= left || bottom <= top; }
        bool Contains(const Box& other) const {
            return other.left >= left && other.top >= top && other.right <= right &&
                   other.bottom <= bottom;
        }
        bool operator==(const Box&) const = default;
    };
    // A run of the frame's vertices drawn in one call: everything in it shares the texture (the
    // font's when `image` is null), the scissor box and whether it is blended.
    struct Batch {
        const std::shared_ptr<const Texture2D>* image;
        Box scissor;
        bool opaque;
        GLint first;
        GLsizei count;
        const Texture2D* Texture() const { return image ? image->get() : nullptr; }
    };
    // A command's place on the screen: the pixels it may change, its clip, whether it is an
    // opaque image, and which of the frame's visible parts are its.
    struct Placed {
        Box box, clip;
        bool opaque = false;
        size_t firstPart = 0, partCount = 0;
    };
    struct KnownOpacity {
        std::weak_ptr<const Texture2D> texture;
        const Texture2D* address;
        bool opaque;
    };

    // The command's quads into the frame's vertices; answers the scissor box they need when
    // drawn whole, or nothing when they change no pixel.
    std::optional<Box> AddText(const GUI::Command& command, const Box& box, const Box& clip);
    std::optional<Box> AddImage(const GUI::Command& command, const Box& box, const Box& clip);
    // Each command's parts that later opaque images do not cover.
    void FindVisibleParts(const std::vector<GUI::Command>& commands);
    static void Subtract(const Box& from, const Box& hole, std::vector<Box>& into);
    // Two triangles into the frame's vertices, unless they would leave no pixel changed.
    void AddQuad(const Corners& at, const Corners& uv, Color color, const Box& scissor);
    // Extends the last batch when the vertices since it share its state, else starts one.
    void CloseBatch(const std::shared_ptr<const Texture2D>* image, const Box& scissor, bool opaque,
                    size_t first);
    void DrawBatches(GLuint framebuffer, int width, int height);
    // Whether every pixel of the image is fully opaque, worked out once per image.
    bool Opaque(const std::shared_ptr<const Texture2D>& image);

    FontOnDemand _font;
    GpuResourceCache _textures{GpuResourceCache::SceneTextures::LeftAlone};
    TextLayoutCache _layouts;
    // The frame's vertices and draw calls, kept with their capacity from frame to frame.
    std::vector<Vertex> _vertices;
    std::vector<Batch> _batches;
    std::vector<KnownOpacity> _opacity;
    std::vector<Placed> _placed;  // by command
    std::vector<Box> _parts, _occluders, _remaining, _split;
    static constexpr size_t kMostParts = 64;
    GlyphQuadStream _stream;
    GLint _screenSize = -1, _coverage = -1;
};

}  // namespace Engine
