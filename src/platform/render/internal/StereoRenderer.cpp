/*
 * Supplies the two eye poses and eye textures of a headset frame and puts the finished images on
 * the screen. EnsureEyeTextures has to run before a view is resolved into an eye's framebuffer,
 * and Compose comes last, drawing both textures through the lens. The textures are kept from frame
 * to frame and replaced only when the size changes.
 */
#include "platform/render/internal/StereoRenderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/XRSettings.h"
#include "platform/graphics/Camera.h"
#include "platform/input/HeadTracker.h"

namespace Engine {

StereoRenderer::~StereoRenderer() {
    Release();
}

bool StereoRenderer::Active() {
    return HeadTracker::HeadsetActive();
}

std::array<ViewPose, 2> StereoRenderer::EyePoses(const Camera& camera) {
    // The head tracker has turned the camera itself: its rotation is the gaze.
    const Transform& head = camera.GetTransform();
    const Quaternion gaze = head.Rotation();
    // The offset follows the rotated right axis, so the eyes tilt with the head. A separation of
    // 0.06 moves each eye 0.03.
    const Vector3 half = (gaze * Vector3::Right()) * (camera.StereoSeparation() / 2);
    return {{{head.Position() - half, gaze}, {head.Position() + half, gaze}}};
}

std::pair<int, int> StereoRenderer::EyeTextureSize(int screenWidth, int screenHeight) {
    const float scale = XRSettings::EyeTextureResolutionScale();
    // Never below one pixel, however small the scale. A 1920 by 1080 screen at scale 0.5 gives 480
    // by 540.
    auto scaled = [scale](float size) {
        return std::max(1, static_cast<int>(std::lround(size * scale)));
    };
    return {scaled(static_cast<float>(screenWidth) / 2), scaled(static_cast<float>(screenHeight))};
}

void StereoRenderer::EnsureEyeTextures(int width, int height) {
    if (_eyes[0].framebuffer && width == _width && height == _height)
        return;
    // Release also zeroes the stored size, so the new one is written after it.
    Release();
    _width = width;
    _height = height;
    for (EyeTexture& eye : _eyes) {
        glGenTextures(1, &eye.texture);
        glBindTexture(GL_TEXTURE_2D, eye.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        // Only level 0 is allocated, so the default mipmapped filter would leave the texture
        // incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenFramebuffers(1, &eye.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, eye.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, eye.texture, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            Log::Error("An eye texture's framebuffer is incomplete");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Leaves depth testing and blending off and the viewport at full size, so later drawing must set
// what it needs.
void StereoRenderer::Compose(GLuint framebuffer, int width, int height) const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    // An odd column goes to the right eye: a width of 1081 splits into 540 and 541.
    const int left = width / 2;
    glViewport(0, 0, left, height);
    _lens.Draw(_eyes[0].texture, left, height);
    glViewport(left, 0, width - left, height);
    _lens.Draw(_eyes[1].texture, width - left, height);
    glViewport(0, 0, width, height);
}

// GL ignores the name 0, so this does nothing when no textures were made.
void StereoRenderer::Release() {
    for (EyeTexture& eye : _eyes) {
        glDeleteFramebuffers(1, &eye.framebuffer);
        glDeleteTextures(1, &eye.texture);
        eye = {};
    }
    _width = _height = 0;
}

}  // namespace Engine
