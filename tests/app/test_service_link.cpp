// The window takes a link exactly where the helper extension runs: every domain of the
// extension's list and its subdomains, nothing else.
#include "app/window.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

TEST(ServiceLink, EveryDomainOfTheHelperAndNothingElse) {
  const auto list = nlohmann::json::parse(
      testsupport::read_file(std::filesystem::path(BOARDLIFT_SOURCE_DIR) / "extension/domains.json"))["domains"];
  ASSERT_GT(list.size(), 10u);
  for (const auto& d : list) {
    const QString domain = QString::fromStdString(d.get<std::string>());
    EXPECT_TRUE(app::is_service_link("https://" + domain + "/user/board/")) << d;
    EXPECT_TRUE(app::is_service_link("https://www." + domain + "/user/board/")) << d;
    EXPECT_TRUE(app::is_service_link("ru." + domain + "/pin/1/")) << d;
    EXPECT_FALSE(app::is_service_link("https://evil" + domain + "/")) << d;
    EXPECT_FALSE(app::is_service_link("https://" + domain + ".evil.example/")) << d;
  }
  // a country the helper does not run on would end in "no extension": refused at once
  for (const char* other : {"https://www.pinterest.se/a/b/", "https://pinterest.com.br.evil/", "https://pinterest/"})
    EXPECT_FALSE(app::is_service_link(other)) << other;
}
