// Recognising OLE compound files (the container of the Office 97–2003 formats and of
// password-protected Office files) so that such a file named .docx, .xlsx or .pptx gets
// a message that says what it is instead of "Not a zip archive".
#pragma once

#include <string>

namespace vellumo {

enum class CompoundFileKind {
  none,        // not a compound file (or unreadable)
  encrypted,   // an Office document encrypted with a password (EncryptionInfo + EncryptedPackage)
  word,        // Word 97–2003 (WordDocument stream)
  excel,       // Excel 97–2003 (Workbook or Book stream)
  powerpoint,  // PowerPoint 97–2003 (PowerPoint Document stream)
  other,       // some other compound file
};

// Reads the file's header and directory only, with every sector chain bounded.
CompoundFileKind compound_file_kind(const std::string& path);

}  // namespace vellumo
