// The product facts and the window module's constants.
#include "app/meta.h"

#include "platform/program_path.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <string_view>

namespace {

TEST(Meta, ShippedFacts) {
  EXPECT_STREQ(app::meta::APP_SLUG, "boardlift");
  EXPECT_STREQ(app::meta::VERSION, "1.3.0");
  EXPECT_STREQ(app::VERSION, app::meta::VERSION);
  EXPECT_STREQ(app::SLUG, app::meta::APP_SLUG);
  const std::string_view api(app::API);
  const std::string_view site(app::SITE);
  EXPECT_EQ(api, std::string(site) + "/wp-json/olvenstra/v1/app/boardlift");
  // A plain join: the site carries no closing "/", so the address holds no "//" after the scheme.
  EXPECT_EQ(api.substr(api.find("://") + 3).find("//"), std::string_view::npos);
  EXPECT_TRUE(std::string_view(app::meta::PRODUCT_URL).starts_with("http"));
  // the name an update's signer must carry: the maker named in the about box
  EXPECT_STREQ(app::meta::PUBLISHER, "Olvenstra");
}

// BASE is the running executable's folder, whatever the current folder is.
TEST(Meta, ExtensionFolderBesideTheExecutable) {
  const QString exe_dir = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
  const QString before = QDir::currentPath();
  QDir::setCurrent(QDir::tempPath());
  EXPECT_EQ(QString::fromStdString(app::BASE), exe_dir);
  EXPECT_EQ(QString::fromStdString(app::EXT_SRC), exe_dir + "/extension");
  EXPECT_EQ(QString::fromStdString(platform::program_dir()), exe_dir);
  QDir::setCurrent(before);
}

TEST(Meta, UpdateAddressSeam) {
  EXPECT_EQ(app::api_address(), QString::fromUtf8(app::API));
  app::set_api_for_tests("http://127.0.0.1:5/wp-json/olvenstra/v1/app/boardlift");
  EXPECT_EQ(app::api_address(), "http://127.0.0.1:5/wp-json/olvenstra/v1/app/boardlift");
  app::set_api_for_tests(QString());
  EXPECT_EQ(app::api_address(), QString::fromUtf8(app::API));
}

}  // namespace
