#pragma once

// The OpenGL 3.3 core entry points, called directly: the vendor-neutral dispatch library sends
// them to whichever context (EGL or the window's) is current on the thread.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
