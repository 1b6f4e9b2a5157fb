// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "dirSource.h"
#include "posixDirSource.h"

namespace kestrova::posix {

// The walk's side of the POSIX directory search: the branch of folders it is in, each read a chunk
// at a time, by the walk itself or ahead of it. Null when `path` names no folder that can be
// searched, with errno telling why. The read-ahead reads only folders `scope` says the walk enters.
std::unique_ptr<TDirBranch> OpenBranch(std::string path, const TWalkScope& scope,
                                       const TPosixDirOptions& options, std::size_t maxOpen);

}  // namespace kestrova::posix
