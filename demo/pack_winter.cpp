// Pack #1: the group logo, the WHQ advert, and the small non-ANSI members.
#include "ansi_canvas.h"
#include "block_letters.h"
#include "demo_art.h"
#include "sauce_record.h"

namespace demo {

PackMember QbxLogo() {
  Canvas c = NewCanvas(20);
  for (int x = 1; x <= kCanvasWidth; ++x) c.Put(x, 1, x % 2 ? 0xDF : 0xDC, Colour(x % 8 == 0 ? 11 : 1));
  DrawBlockTextCentered(c, 3, "qUORBEX", {15, 15, 11, 3, 1});
  c.Cp437Centre(9, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 art \xFA mods \xFA code \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4",
                Colour(9));
  DrawBlockTextCentered(c, 11, "1996", {11, 3, 3, 9, 1});
  c.Cp437Centre(17, "ANSi pack #1 \xFA winter", Colour(7));
  c.Cp437Centre(18, "founded March 3rd, 1995 by Zyphrax and Mordant", Colour(8));
  for (int x = 1; x <= kCanvasWidth; ++x) c.Put(x, 20, x % 2 ? 0xDC : 0xDF, Colour(x % 8 == 0 ? 11 : 1));
  return {"QBX-LOGO.ANS",
          WithSauce(Encode(c), {"qUORBEX logo", "Zyphrax", "qUORBEX", "19960115", c.rows(), {}})};
}

PackMember KorvhausAd() {
  Canvas c = NewCanvas(23);
  c.Box(2, 1, 77, 23, Colour(1));
  DrawBlockTextCentered(c, 3, "KORV", {15, 11, 11, 3, 3});
  DrawBlockTextCentered(c, 9, "HAUS", {11, 3, 9, 9, 1});
  c.Cp437Centre(15, "\xFE world headquarters of qUORBEX \xFE", Colour(15));
  c.Cp437Centre(17, "(555) 314-1592  \xFA  28.8k  \xFA  24 hours", Colour(11));
  c.Cp437Centre(18, "sysop Zyphrax \xFA co-sysop Mordant", Colour(3));
  c.Cp437Centre(20, "apply online \xAF Login: NEWAPP   Password: qUORBEX", Colour(7));
  c.Cp437Centre(21, "ANSi \xFA mods for Obv/2 and RG \xFA applications", Colour(8));
  SauceInfo sauce{"Korvhaus WHQ advert", "Zyphrax", "qUORBEX", "19960120", c.rows(), {}};
  sauce.comments = {"Korvhaus, the WHQ of qUORBEX: (555) 314-1592, 28.8k, 24 hours.",
                    "New applicants log in as NEWAPP with the password qUORBEX.",
                    "Greets to mAZEFiRE, sKORN and lUMENA."};
  return {"KORVHAUS.ANS", WithSauce(Encode(c), sauce)};
}

std::string TinyGif() {
  // A 1x1 picture in the group's blue: header, logical screen with a
  // two-colour table, one image with LZW data, trailer.
  static const unsigned char gif[] = {
      'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // 1x1, global table of 2
      0x00, 0x00, 0xAA, 0x55, 0x55, 0xFF,                    // blue, light blue
      ',', 0, 0, 0, 0, 1, 0, 1, 0, 0,                        // image descriptor
      2, 2, 0x44, 0x01, 0,                                   // LZW min size 2, data
      ';'};
  return std::string(reinterpret_cast<const char*>(gif), sizeof gif);
}

std::string TinyDosExe(const std::string& message) {
  // push cs / pop ds / mov dx,msg / mov ah,9 / int 21h / mov ax,4C00h / int 21h
  std::string code = "\x0E\x1F\xBA\x0E\x00\xB4\x09\xCD\x21\xB8\x00\x4C\xCD\x21";
  code.append(message);
  code += "\r\n$";
  const std::size_t header = 32;
  const std::size_t total = header + code.size();
  auto word = [](std::size_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
  std::string exe = "MZ";
  exe += word(total % 512) + word((total + 511) / 512);  // bytes in the last page, pages
  exe += word(0) + word(header / 16);                    // relocations, header paragraphs
  exe += word(0x10) + word(0xFFFF);                      // minimum and maximum extra paragraphs
  exe += word(0) + word(0x100);                          // SS:SP
  exe += word(0) + word(0) + word(0);                    // checksum, IP, CS
  exe += word(0x1C) + word(0);                           // relocation table, overlay
  exe.resize(header, '\0');
  return exe + code;
}

}  // namespace demo
