// The desktop entry, the AppStream metainfo (as configured by the build) and the icons
// rendered from the SVG: the fields the desktop relies on and the one version.
// desktop-file-validate and appstreamcli check the formats (tests/install/CMakeLists.txt).

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "VelmoraVersion.h"

namespace velmora::test {
namespace {

// Reads the desktop files back from disk and checks that they agree with each other and with
// kVersion. The source tree supplies the desktop entry and the toolkit definitions, while the
// generated directory supplies the metainfo and the PNG icons. kAppId ties the first two together:
// it forms both file names, the metainfo id and the launchable. Two small readers, for key=value
// text and for PNG headers, return an empty or zero result on an unreadable file, which the tests
// turn into failures.
const std::string kAppId = "org.velmora.Velmora";
const std::string kDesktopPath = std::string(VELMORA_SOURCE_DIR) + "/res/linux/" + kAppId + ".desktop";
const std::string kMetainfoPath = std::string(VELMORA_GENERATED_LINUX) + "/" + kAppId + ".metainfo.xml";

/// Keys of the [Desktop Entry] group.
std::map<std::string, std::string> DesktopEntry(const std::string& path) {
  std::ifstream file(path);
  std::map<std::string, std::string> keys;
  std::string line, group;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // The current group is kept so that a Name or Exec line in a later group, such as a desktop
      // action, does not overwrite the main entry's value.
      group = line;
      continue;
    }
    // The first '=' splits the line, so a value may hold more of them. A localised key such as
    // Name[de] stays a key of its own, and a repeated key keeps its last value.
    const std::size_t eq = line.find('=');
    if (group == "[Desktop Entry]" && eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

TEST(DesktopEntry, StartsTheProgramWithItsIcon) {
  auto keys = DesktopEntry(kDesktopPath);
  ASSERT_FALSE(keys.empty()) << kDesktopPath;
  // operator[] gives an empty string for a missing key, so an absent field fails its comparison
  // instead of throwing.
  EXPECT_EQ(keys["Type"], "Application");
  EXPECT_EQ(keys["Name"], "Velmora");
  EXPECT_EQ(keys["Exec"], "velmora");
  EXPECT_EQ(keys["Icon"], "velmora");
  EXPECT_EQ(keys["Categories"], "AudioVideo;Audio;");
  EXPECT_EQ(keys["Terminal"], "false");
}

TEST(Metainfo, NamesTheDesktopEntryIconScreenshotAndThisRelease) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(kMetainfoPath.c_str())) << kMetainfoPath;
  // pugixml returns an empty node for a missing child, and its values read as "". The chained
  // lookups below therefore fail their checks without a null test at each step.
  const pugi::xml_node component = doc.child("component");
  EXPECT_STREQ(component.attribute("type").value(), "desktop-application");
  EXPECT_EQ(component.child_value("id"), kAppId);
  EXPECT_STREQ(component.child_value("name"), "Velmora");
  EXPECT_STRNE(component.child_value("summary"), "");
  EXPECT_TRUE(component.child("description").child("p")) << "a description paragraph";
  const pugi::xml_node launchable = component.child("launchable");
  EXPECT_STREQ(launchable.attribute("type").value(), "desktop-id");
  EXPECT_EQ(launchable.child_value(), kAppId + ".desktop");
  EXPECT_STREQ(component.child_value("icon"), "velmora");
  const std::string image = component.child("screenshots").child("screenshot").child_value("image");
  EXPECT_TRUE(image.starts_with("https://")) << image;
  EXPECT_TRUE(component.child("content_rating")) << "a content rating";
  // The newest release is this build's version.
  EXPECT_STREQ(component.child("releases").child("release").attribute("version").value(), kVersion);
}

TEST(AboutBox, ShowsTheBuildVersion) {
  // The About box's version is the toolkit definitions' string "ver".
  const std::string uidef = std::string(VELMORA_SOURCE_DIR) + "/res/toolkit/uidef/xml_init.xml";
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(uidef.c_str())) << uidef;
  // The XPath search finds the string at any depth, so moving it within the definitions does not
  // break this test.
  const pugi::xpath_node ver = doc.select_node("//string[@name='ver']");
  ASSERT_TRUE(ver) << "no string \"ver\" in " << uidef;
  EXPECT_STREQ(ver.node().attribute("value").value(), kVersion);
}

/// Width and height from a PNG's IHDR chunk; 0, 0 when the file is not a PNG.
std::array<std::uint32_t, 2> PngSize(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // 24 bytes reach the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type, 4 of
  // width and 4 of height. A shorter file fails the read.
  unsigned char head[24] = {};
  if (!file.read(reinterpret_cast<char*>(head), sizeof head)) return {0, 0};
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!std::equal(std::begin(kSignature), std::end(kSignature), head) || std::string(head + 12, head + 16) != "IHDR")
    return {0, 0};
  // PNG stores integers with the high byte first: 00 00 01 00 gives 1 << 8 = 256. Each byte is
  // widened to unsigned 32 bits before the shift, because a byte of 0x80 or more shifted by 24
  // would not fit a signed int.
  auto be32 = [&](int at) {
    return (std::uint32_t{head[at]} << 24) | (std::uint32_t{head[at + 1]} << 16) | (std::uint32_t{head[at + 2]} << 8) |
           std::uint32_t{head[at + 3]};
  };
  return {be32(16), be32(20)};
}

TEST(Icons, PngsAreRenderedFromTheSvgAtTheirSizes) {
  if (!VELMORA_HAVE_RSVG_CONVERT) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin): no PNG icons";
  for (std::uint32_t size : {48u, 128u, 256u}) {
    const std::string dir = std::to_string(size) + "x" + std::to_string(size);
    const std::string png = std::string(VELMORA_GENERATED_LINUX) + "/icons/" + dir + "/velmora.png";
    // A missing or damaged icon comes back as 0 by 0 and so fails both checks below.
    const auto [width, height] = PngSize(png);
    EXPECT_EQ(width, size) << png;
    EXPECT_EQ(height, size) << png;
  }
}

}  // namespace
}  // namespace velmora::test
