#include "converter/picture_description.hpp"

#include <gtest/gtest.h>

namespace vellumo {
namespace {

TEST(PictureDescription, APathGivesItsFileNameAndWordsStay) {
  struct Case {
    const char* description;
    const char* shown;
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"(E:\Point of View Sculpture\f0391100 corrected.jpg)", "f0391100 corrected.jpg"},
           {"C:/Users/ann/Pictures/chart", "chart"},
           {R"(\\server\share\logo.gif)", "logo.gif"},
           {"/home/ann/photo.jpeg", "photo.jpeg"},
           {"~/Desktop/shot.png", "shot.png"},
           {"file:///C:/Temp/My%20Pic.png", "My Pic.png"},
           {R"(images\diagram.PNG)", "diagram.PNG"},
           {"  /tmp/a.png ", "a.png"},
           // Not paths: words with a slash, a name alone, a folder, more than one line.
           {"Sales and/or costs, 2020/2021", "Sales and/or costs, 2020/2021"},
           {"Picture 2", "Picture 2"},
           {"f0374372.jpg", "f0374372.jpg"},
           {R"(C:\Photos\)", R"(C:\Photos\)"},
           {"A caption\n/var/x.png", "A caption\n/var/x.png"},
           {"", ""}}) {
    EXPECT_EQ(picture_description(c.description), c.shown) << c.description;
  }
}

}  // namespace
}  // namespace vellumo
