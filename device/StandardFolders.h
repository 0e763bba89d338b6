#pragma once
// The settings folders of this machine and user: beside the executable, and the user's
// "Morvel" configuration folder (~/.config/Morvel), the same for the window and
// morvel-batch whatever their executables are called.
#include "SettingsFolder.h"

layout::SettingsFolders standardSettingsFolders();
