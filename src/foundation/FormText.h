// The readable text of a form description and its compiler to the binary form (FormReader.h).
// The resource compiler runs it on data/**/*.form; dialogs are authored in it and tests
// make their fixtures with it. It depends on nothing else of the program.
//
//   object MainForm: TMainForm         an entry: "object", "inherited" (prefix flag 1)
//     Caption = 'Hello'#13#10'world'    or "inline" (flag 4); "[n]" after the class gives
//     Left = 10                         a child position (flag 2). Properties, then child
//     Color = $00FF00:32                entries, then "end".
//     Items.Strings = ('one' 'two')
//     object OkButton: TButton
//     end
//   end
//
// Values, each one to one with a value type:
//   12  -5  $FF          an integer in the smallest of 8, 16, 32 bits; ":8", ":16" or ":32"
//                        after it chooses (hex up to $FFFFFFFF is the 32-bit pattern)
//   1.5  -2e3            an extended float (ten bytes)
//   'text'  #13  'it''s' a short string: quoted pieces and #nnn byte codes written together;
//                        L'text' (or any text over 255 bytes) is a long string
//   Name  &True          an identifier; False, True and nil are their own value types unless
//                        written with "&"
//   [fsBold, fsItalic]   a set
//   ( v1 v2 ... )        a list
//   { 0A FF 10 }         binary bytes in hexadecimal
//   < item ... end  item [3] ... end >   a collection of items with properties
// "//" starts a comment outside strings. Text bytes are taken as they are (8-bit).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Compiles one form text. False with "line N: what" in error when the text is malformed.
bool CompileFormText(std::string_view text, std::vector<uint8_t>& out, std::string& error);

}  // namespace qv
