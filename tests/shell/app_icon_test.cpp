// The icon's PNG files are read without loading Qt's image-format plugins,
// each of which maps its codec libraries into the process for good.
#include <gtest/gtest.h>

#include <QString>

#include <fstream>
#include <string>

#include "ui/app_icon.hpp"

namespace parlo::ui {
namespace {

bool any_image_plugin_mapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/imageformats/") != std::string::npos) return true;
    return false;
}

TEST(AppIcon, APngIsReadWithoutAnyImageFormatPluginAndAMissingOneSaysWhy) {
    ASSERT_FALSE(any_image_plugin_mapped());
    const QImage image = read_png(QStringLiteral(PARLO_SOURCE_DIR "/icons/128x128.png"));
    EXPECT_EQ(image.width(), 128);
    EXPECT_EQ(image.height(), 128);
    QString error;
    EXPECT_TRUE(read_png(QStringLiteral(PARLO_SOURCE_DIR "/icons/no-such.png"), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(any_image_plugin_mapped());
}

}  // namespace
}  // namespace parlo::ui
