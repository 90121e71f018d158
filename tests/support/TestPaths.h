// Where tests and benchmarks find the project's files and the build's programs. The
// folders are known to one generated source only, so no compile command names a folder
// of one checkout and ccache shares its results between clones.
#pragma once

namespace qvtest {

// The absolute path of `relative` below the project's source folder.
const char* SourcePath(const char* relative);
// The absolute path of `relative` below the build folder.
const char* BuildPath(const char* relative);

} // namespace qvtest
