// Failure injection for the program's file steps (tests): every step that
// creates, writes, flushes, links, renames or removes one of the program's files
// calls InjectFault first, so a test can make any one of them fail, or end the
// process just before it.
#pragma once

#include <functional>
#include <string>

enum class EFileStep { Open, CreateTemp, Read, Write, Sync, Link, Rename, Remove };

// Called before each step with the path it works on (for Rename and Link the
// target). Returns an errno value to make the step fail, or 0 to let it run;
// it may also change the file system itself.
using FileFaultHook = std::function<int(EFileStep step, const std::string& path)>;

// Installs the hook (an empty one removes it); returns the previous hook.
FileFaultHook SetFileFaultHook(FileFaultHook hook);
// 0, or the errno the installed hook asks for.
int InjectFault(EFileStep step, const std::string& path);
