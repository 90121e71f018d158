/*
 * Keeps one process-wide factory in a function-local static, built on first use, so installing it
 * works even during static initialisation of other files.
 */
#include "datafiles/ICopyCalibrator.h"

namespace {

CopyCalibratorFactory& Factory()
{
    static CopyCalibratorFactory factory;
    return factory;
}

} // namespace

void SetCopyCalibratorFactory(CopyCalibratorFactory factory)
{
    Factory() = std::move(factory);
}

bool HasCopyCalibrator()
{
    return static_cast<bool>(Factory());
}

std::unique_ptr<ICopyCalibrator> MakeCopyCalibrator()
{
    return Factory() ? Factory()() : nullptr;
}
