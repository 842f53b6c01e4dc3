#pragma once

#include <QIcon>
#include <QString>

#include "Dictation/app/MenuContent.h"

// The menu-bar image of a state: our own 18 × 18 image with its double-resolution variant from
// `folder` ("<name>.png" and "<name>@2x.png"), drawn in the desktop's text colour; the desktop's
// matching symbol when either file is missing or does not decode, and always for the warning.
QIcon menuBarImage(MenuBarIcon icon, const QString& folder = QStringLiteral(":/talvex"));

// Whether `menuBarImage` found our own image for the state (false: the desktop's symbol).
bool hasOwnMenuBarImage(MenuBarIcon icon, const QString& folder = QStringLiteral(":/talvex"));
