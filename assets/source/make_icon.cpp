// Draws the program's icon and writes assets/icon.png (256 px) and assets/icon.ico (16, 24, 32,
// 48, 64 and 256 px). The drawing below is the icon's source: a dark tile with a board of pins and
// the red accent's round badge with an arrow taking them down.
//
//   boardlift_make_icon <assets folder>      (assets/source/make_icon.sh builds and runs it)
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <cstdio>
#include <vector>

namespace {

const QColor kGroundTop("#262a35");
const QColor kGroundBottom("#14161c");
const QColor kEdge("#343947");
const QColor kPinLight("#e7e9ee");
const QColor kPinDim("#8d94a5");
const QColor kAccent("#e60023");
const QColor kAccentDeep("#b3001b");

// The icon at one size; small sizes leave out the pins' detail so the badge stays readable.
QImage draw(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 256.0, size / 256.0);  // drawn on a 256 grid

  // The tile.
  QLinearGradient ground(0, 0, 0, 256);
  ground.setColorAt(0, kGroundTop);
  ground.setColorAt(1, kGroundBottom);
  const QRectF tile(8, 8, 240, 240);
  p.setPen(QPen(kEdge, size >= 48 ? 4 : 0.1));
  p.setBrush(ground);
  p.drawRoundedRect(tile, 54, 54);

  // The board: two columns of pins of uneven height, as a board shows them.
  p.setPen(Qt::NoPen);
  struct Pin {
    QRectF r;
    const QColor* c;
  };
  const std::vector<Pin> pins = size >= 32
      ? std::vector<Pin>{{{46, 44, 70, 92}, &kPinLight}, {{46, 146, 70, 62}, &kPinDim},
                         {{128, 44, 70, 54}, &kPinDim}, {{128, 108, 70, 38}, &kPinLight}}
      : std::vector<Pin>{{{40, 40, 80, 112}, &kPinLight}, {{136, 40, 80, 64}, &kPinDim}};
  for (const Pin& pin : pins) {
    p.setBrush(*pin.c);
    p.drawRoundedRect(pin.r, 14, 14);
  }

  // The badge: a red disc with a white arrow pointing down onto a line.
  const QPointF c(172, 172);
  const qreal r = size >= 32 ? 62 : 74;
  QLinearGradient red(c.x(), c.y() - r, c.x(), c.y() + r);
  red.setColorAt(0, kAccent);
  red.setColorAt(1, kAccentDeep);
  p.setBrush(red);
  p.setPen(QPen(kGroundBottom, 10));
  p.drawEllipse(c, r, r);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  const qreal u = r / 62.0;
  QPainterPath arrow;
  arrow.moveTo(c.x() - 10 * u, c.y() - 34 * u);
  arrow.lineTo(c.x() + 10 * u, c.y() - 34 * u);
  arrow.lineTo(c.x() + 10 * u, c.y() + 2 * u);
  arrow.lineTo(c.x() + 26 * u, c.y() + 2 * u);
  arrow.lineTo(c.x(), c.y() + 28 * u);
  arrow.lineTo(c.x() - 26 * u, c.y() + 2 * u);
  arrow.lineTo(c.x() - 10 * u, c.y() + 2 * u);
  arrow.closeSubpath();
  p.drawPath(arrow);
  p.drawRoundedRect(QRectF(c.x() - 30 * u, c.y() + 36 * u, 60 * u, 10 * u), 5 * u, 5 * u);
  p.end();
  return img.convertToFormat(QImage::Format_ARGB32);
}

void put16(QByteArray& b, quint16 v) {
  v = qToLittleEndian(v);
  b.append(reinterpret_cast<const char*>(&v), 2);
}
void put32(QByteArray& b, quint32 v) {
  v = qToLittleEndian(v);
  b.append(reinterpret_cast<const char*>(&v), 4);
}

// One icon entry as a 32-bit bottom-up bitmap with its (unused, all clear) AND mask.
QByteArray dib(const QImage& img) {
  const int n = img.width();
  QByteArray b;
  put32(b, 40);
  put32(b, n);
  put32(b, 2 * n);  // colour rows and mask rows
  put16(b, 1);
  put16(b, 32);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  for (int y = n - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < n; ++x) {
      const QRgb px = row[x];
      b.append(char(qBlue(px)));
      b.append(char(qGreen(px)));
      b.append(char(qRed(px)));
      b.append(char(qAlpha(px)));
    }
  }
  const int mask_row = ((n + 31) / 32) * 4;
  b.append(QByteArray(mask_row * n, '\0'));
  return b;
}

QByteArray png(const QImage& img) {
  QByteArray b;
  QBuffer buf(&b);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return b;
}

// The .ico container: bitmaps for the small sizes, PNG for 256 px, as Windows expects them.
QByteArray ico(const std::vector<int>& sizes) {
  std::vector<QByteArray> data;
  for (int s : sizes) data.push_back(s >= 256 ? png(draw(s)) : dib(draw(s)));
  QByteArray out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<quint16>(sizes.size()));
  quint32 offset = 6 + 16 * static_cast<quint32>(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    out.append(char(sizes[i] >= 256 ? 0 : sizes[i]));
    out.append(char(sizes[i] >= 256 ? 0 : sizes[i]));
    out.append(char(0));
    out.append(char(0));
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<quint32>(data[i].size()));
    put32(out, offset);
    offset += static_cast<quint32>(data[i].size());
  }
  for (const QByteArray& d : data) out += d;
  return out;
}

bool write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <assets folder>\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString dir = QString::fromLocal8Bit(argv[1]);
  const bool ok = write(dir + "/icon.png", png(draw(256))) && write(dir + "/icon.ico", ico({16, 24, 32, 48, 64, 256}));
  if (!ok) std::fprintf(stderr, "could not write the icon into %s\n", argv[1]);
  return ok ? 0 : 1;
}
