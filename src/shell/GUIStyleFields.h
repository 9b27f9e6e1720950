#pragma once

#include <string>

#include "platform/engine/Fields.h"
#include "platform/engine/GUI.h"

// Declares a text style member's parts to a visitor, named "<member>.<part>" after GUIStyle's
// members ("textTitleLoaderStyle.fontSize"), so that a screen file can set each of them.
void VisitGUIStyleFields(Engine::FieldVisitor& visitor, const std::string& member,
                         Engine::GUIStyle& style);
