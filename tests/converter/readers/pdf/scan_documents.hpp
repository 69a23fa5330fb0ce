// Documents for the scan fidelity tests, each as its Markdown original and the source the
// PDF is made from: Markdown for pandoc (to DOCX, then LibreOffice), or flat ODF where
// pandoc cannot set the layout (right-to-left paragraphs).
#pragma once

#include <string>
#include <vector>

#include "rtl_fodt.hpp"

namespace vellumo::test {

struct ScanDocument {
  std::string name;
  std::string md;    // the original, as a reader should see it
  std::string fodt;  // empty: the PDF is made from `md` through pandoc
};

// A nested bullet list and a numbered list with a nested numbered list.
inline ScanDocument lists_document() {
  return {"lists", R"(# Packing for the Hills

A short guide to what goes into the bag before a week in the hills, and in which order the
work is done the evening before.

## Camping Gear

- Tent and groundsheet
    - Compression sack
    - Spare pegs and guy lines
- Sleeping bag and mat
- Stove, fuel and a lighter
    - Matches in a dry box
- First aid kit

## Numbered Lists

1. Check the weather forecast for the week.
2. Lay out everything on the floor.
    1. Heavy things go at the bottom.
    2. Water and snacks stay within reach.
3. Leave a note of the route with a friend.

Pack the night before, and sleep early.
)",
          ""};
}

// A table of ingredients followed by a numbered method.
inline ScanDocument recipe_document() {
  return {"recipe", R"(# Vegetable Soup

A warming soup for four people, ready in under an hour.

## Ingredients

| Ingredient | Amount |
|------------|--------|
| Onion | 1 large |
| Carrots | 3 medium |
| Potatoes | 400 g |
| Vegetable stock | 1.5 litres |
| Salt and pepper | to taste |

## Method

1. Chop the onion and the carrots.
2. Peel the potatoes and cut them into cubes.
3. Soften the onion in a little oil for five minutes.
4. Add the vegetables and the stock, and bring to the boil.
5. Simmer for thirty minutes, then season and serve.
)",
          ""};
}

// Numbered headings four levels deep, over two pages.
inline ScanDocument headings_document() {
  std::string md;
  const struct {
    int level;
    const char* title;
    const char* text;
  } sections[] = {
      {1, "1 Soil",
       "Soil is the thin layer of the earth that plants grow in, and it changes from one field to the next."},
      {2, "1.1 Texture",
       "Texture is the share of sand, silt and clay that a soil holds, and it decides how water moves."},
      {3, "1.1.1 Sand",
       "Sand grains are large and loose, so water drains through them quickly and carries nutrients away."},
      {4, "1.1.1.1 Coarse sand",
       "Coarse sand feels gritty between the fingers and holds almost no water after rain."},
      {4, "1.1.1.2 Fine sand",
       "Fine sand packs more closely and keeps a little more water near the roots of young plants."},
      {3, "1.1.2 Clay",
       "Clay particles are tiny and sticky, so a clay soil holds water for a long time after rain."},
      {2, "1.2 Structure",
       "Structure is the way that grains cling together into crumbs, blocks and plates in the ground."},
      {1, "2 Water",
       "Water reaches the roots through the pores between the grains, and leaves them by drainage."},
      {2, "2.1 Drainage",
       "A field drains well when its pores are large and connected from the surface down to the subsoil."},
      {3, "2.1.1 Field drains",
       "Field drains are pipes laid under the surface that carry the extra water away to a ditch."},
      {4, "2.1.1.1 Clay pipes",
       "Clay pipes are laid end to end in a trench and last for a hundred years or more."},
      {4, "2.1.1.2 Plastic pipes",
       "Plastic pipes come in long coils with slots cut along them to let the water in."},
      {3, "2.1.2 Ditches",
       "Open ditches along the edge of a field take the water from the drains to the stream."},
      {2, "2.2 Irrigation",
       "In a dry summer the water has to be brought back to the field by pipes and sprinklers."},
      {3, "2.2.1 Sprinklers",
       "Sprinklers spread the water evenly but lose a share of it to the wind and the sun."},
      {3, "2.2.2 Drip lines",
       "Drip lines give each plant a little water at its roots and waste almost none of it."},
  };
  for (const auto& s : sections)
    md += std::string(static_cast<std::size_t>(s.level), '#') + " " + s.title + "\n\n" + s.text + " " +
          s.text + "\n\n";
  return {"headings", md, ""};
}

// A program listing between two paragraphs.
inline ScanDocument code_document() {
  return {"code", R"(# Sieve of Eratosthenes

The program below prints every prime number below one hundred.

```
function primes(limit) {
    var sieve = [];
    var found = [];
    for (var i = 2; i < limit; i++) {
        if (sieve[i]) continue;
        found.push(i);
        for (var k = i + i; k < limit; k += i)
            sieve[k] = true;
    }
    return found;
}

console.log(primes(100).join(", "));
```

Each number that is still unmarked when the loop reaches it is a prime.
)",
          ""};
}

// Arabic and Hebrew set right to left: headings, paragraphs, a numbered list, a table and
// a bullet list.
inline ScanDocument rtl_document() {
  const std::string styles = rtl_styles(12, 18);
  RtlWriter w;
  w.heading("دليل المسافر");
  w.para(
      "هذه فقرة عربية عن السفر فيها رقم 2024 وهي طويلة بما يكفي لتمتد على أكثر من سطر واحد في الصفحة حتى نرى "
      "أن الأسطر تعود معا في فقرة واحدة كما كانت في الأصل.");
  w.list(true, {"نحجز الفندق قبل شهر.", "نحمل جواز السفر دائما.", "نكتب عنوان السفارة في دفتر صغير."});
  w.table({{"المدينة", "الأيام"}, {"القاهرة", "4"}, {"عمان", "3"}, {"بيروت", "5"}});
  w.heading("מדריך הגינה");
  w.para(
      "זוהי פסקה בעברית על הגינה, והיא ארוכה מספיק כדי להימשך על פני יותר משורה אחת בעמוד ולחזור יחד לפסקה "
      "אחת בסוף.");
  w.list(false, {"תפוחים ירוקים", "תפוזים מתוקים", "לימונים חמוצים"});
  return {"rtl", w.md, fodt(styles, w.body)};
}

inline std::vector<ScanDocument> scan_documents() {
  return {lists_document(), recipe_document(), headings_document(), code_document(), rtl_document()};
}

}  // namespace vellumo::test
