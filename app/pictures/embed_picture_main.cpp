// Build step: decodes a picture once, at build time, into the pixel format
// the window hands to the screen, and writes it as a C++ source defining a
// ScreenPicture. A start then reads no image file, loads no image plugin
// and decodes nothing.
//
// usage: kv_embed_picture <picture> <C++ name> <output source>
#include <QImage>
#include <QString>
#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <picture> <C++ name> <output source>\n", argv[0]);
    return 2;
  }
  QImage image(QString::fromLocal8Bit(argv[1]));
  if (image.isNull()) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  // The formats an X screen's pixmaps take without a conversion.
  const bool alpha = image.hasAlphaChannel();
  image.convertTo(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);

  std::ofstream out(argv[3], std::ios::binary);
  out << "// Made by kv_embed_picture from " << argv[1] << " at build time.\n"
      << "#include \"app/pictures/screen_pictures.h\"\n\nnamespace kv {\nnamespace {\n"
      << "alignas(16) const unsigned char kPixels[] = {";
  const auto* bytes = image.constBits();
  for (qsizetype i = 0; i < image.sizeInBytes(); ++i) {
    out << (i % 24 == 0 ? "\n" : "") << static_cast<unsigned>(bytes[i]) << ',';
  }
  out << "\n};\n}  // namespace\n\nextern const ScreenPicture " << argv[2] << "{" << image.width()
      << ", " << image.height() << ", " << image.bytesPerLine() << ", "
      << (alpha ? "QImage::Format_ARGB32_Premultiplied" : "QImage::Format_RGB32")
      << ", kPixels};\n\n}  // namespace kv\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
    return 1;
  }
  return 0;
}
