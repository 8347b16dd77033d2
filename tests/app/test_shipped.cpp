// What ships beside the program: the icon, the fonts, and their place beside the executable in
// the build tree and in an installed tree.
#include <gtest/gtest.h>

#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <vector>

namespace {

const QString kSource = QStringLiteral(BOARDLIFT_SOURCE_DIR);
const QStringList kFonts = {"Vazir.ttf", "Vazir-Medium.ttf", "Vazir-Bold.ttf", "Vazir-Light.ttf"};

QByteArray bytes_of(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Icon, IcoHoldsEverySize) {
  const QByteArray ico = bytes_of(kSource + "/assets/icon.ico");
  ASSERT_GE(ico.size(), 6) << "assets/icon.ico is missing";
  const auto* d = reinterpret_cast<const uchar*>(ico.constData());
  EXPECT_EQ(qFromLittleEndian<quint16>(d + 0), 0);
  EXPECT_EQ(qFromLittleEndian<quint16>(d + 2), 1) << "not an icon";
  const int n = qFromLittleEndian<quint16>(d + 4);
  ASSERT_GE(ico.size(), 6 + 16 * n);
  std::vector<int> sizes;
  for (int i = 0; i < n; ++i) {
    const uchar* e = d + 6 + 16 * i;
    const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    EXPECT_EQ(w, h);
    sizes.push_back(w);
    const quint32 len = qFromLittleEndian<quint32>(e + 8), at = qFromLittleEndian<quint32>(e + 12);
    EXPECT_LE(qint64(at) + len, ico.size()) << "entry " << w << " runs past the file";
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 256}));
}

// The picture: a dark rounded tile, see-through corners, and the red accent.
TEST(Icon, PngIsTheDarkTileWithTheRedBadge) {
  QImage png(kSource + "/assets/icon.png");
  ASSERT_FALSE(png.isNull()) << "assets/icon.png is missing";
  EXPECT_EQ(png.size(), QSize(256, 256));
  png = png.convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(qAlpha(png.pixel(1, 1)), 0) << "corner";
  const QColor ground = png.pixelColor(24, 128);
  EXPECT_EQ(ground.alpha(), 255);
  EXPECT_LT(ground.lightness(), 60) << ground.name().toStdString();
  int red = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const QColor c = png.pixelColor(x, y);
      if (c.red() > 170 && c.green() < 40 && c.blue() < 60) ++red;
    }
  EXPECT_GT(red, 256 * 256 / 20) << "too little of the red accent";
}

TEST(Fonts, TheFourVazirFilesServePersian) {
  for (const QString& name : kFonts) {
    const QString path = kSource + "/fonts/" + name;
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString() << " is missing: scripts/fonts.sh lays the fonts out";
    const int id = QFontDatabase::addApplicationFont(path);
    ASSERT_GE(id, 0) << name.toStdString();
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains("Vazir")) << name.toStdString();
  }
  EXPECT_TRUE(QFile::exists(kSource + "/fonts/OFL.txt")) << "the font's licence ships with it";
  QFont vazir("Vazir", 10);
  EXPECT_EQ(QFontInfo(vazir).family(), "Vazir");
  const QFontMetrics m(vazir);
  for (const char32_t ch : {U'\u06CC', U'\u06A9', U'\u067E', U'\u0698', U'\u200C', U'\u0654'})
    EXPECT_TRUE(m.inFontUcs4(ch)) << std::hex << uint(ch);
}

// The shipped folders lie beside the executable in the build tree, file for file.
TEST(Layout, ShippedFoldersBesideTheProgram) {
  const QString bin = QStringLiteral(BOARDLIFT_PROGRAM_DIR);
  for (const QString& dir : {QString("extension"), QString("assets"), QString("fonts")}) {
    QDirIterator it(kSource + "/" + dir, QDir::Files);
    int files = 0;
    while (it.hasNext()) {
      const QString src = it.next();
      const QString name = it.fileName();
      const QString there = bin + "/" + dir + "/" + name;
      ++files;
      EXPECT_EQ(bytes_of(there), bytes_of(src)) << there.toStdString();
    }
    EXPECT_GT(files, 0) << dir.toStdString();
  }
  for (const QString& name : kFonts) EXPECT_TRUE(QFile::exists(bin + "/fonts/" + name)) << name.toStdString();
  EXPECT_TRUE(QFile::exists(bin + "/assets/icon.ico"));
  EXPECT_TRUE(QFile::exists(bin + "/extension/manifest.json"));
  EXPECT_FALSE(QFile::exists(bin + "/assets/source")) << "the icon's drawing program is not shipped";
}

// "cmake --install" lays out the same folder.
TEST(Layout, InstalledTree) {
  QTemporaryDir prefix;
  QProcess install;
  install.start(QStringLiteral(BOARDLIFT_CMAKE), {"--install", QStringLiteral(BOARDLIFT_BINARY_DIR), "--prefix", prefix.path()});
  ASSERT_TRUE(install.waitForFinished(120000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
  const QString bin = prefix.path() + "/bin";
  for (const QString& name : kFonts) EXPECT_TRUE(QFile::exists(bin + "/fonts/" + name)) << name.toStdString();
  EXPECT_TRUE(QFile::exists(bin + "/fonts/OFL.txt"));
  EXPECT_TRUE(QFile::exists(bin + "/assets/icon.ico"));
  EXPECT_TRUE(QFile::exists(bin + "/assets/icon.png"));
  EXPECT_TRUE(QFile::exists(bin + "/extension/manifest.json"));
  EXPECT_FALSE(QFile::exists(bin + "/assets/source"));
  EXPECT_TRUE(QDir(bin + "/fonts").entryList(QDir::Hidden | QDir::Files).filter(QRegularExpression("^\\.")).isEmpty());
}

}  // namespace
