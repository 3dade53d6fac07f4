#pragma once

#include "profile/save_error.h"

#include <QString>

// Why a save failed, in a few words for the user, who is told the file's path beside them.
QString saveErrorWords(const profile::SaveError& error);
