// What an image marker says of a picture: the author's description, unless that is only
// where the picture's file lay on the author's machine (Office keeps the path it was
// inserted from: "E:\Photos\f0391100 corrected.jpg"), when the file's name says as much
// without giving the folders away.
#pragma once

#include <string>
#include <string_view>

namespace vellumo {

std::string picture_description(std::string_view description);

}  // namespace vellumo
