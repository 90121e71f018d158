// The File Transfer's three 16 x 16 images: 0 memory card, 1 folder, 2 file, drawn by the
// program on white, which is transparent.
#pragma once

#include <memory>

class wxImageList;

std::unique_ptr<wxImageList> CreateTransferImageList();
