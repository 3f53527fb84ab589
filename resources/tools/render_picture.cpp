// Build-time tool: turns the project's SVG drawings into the PNG files and the animation the
// code opens by name, so that the SVG stays the one source of each picture.
//
//   render_picture <in.svg> <out.png> <width> <height>
//   render_picture --progress-gif <out.gif>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <array>
#include <cstdio>
#include <vector>

namespace {

// Returns the process exit code: 0 once the picture is written, 1 after a message on stderr. The
// drawing is scaled to fill width by height, so one of other proportions is stretched.
int renderPng(const QString &in, const QString &out, int width, int height)
{
    QSvgRenderer renderer(in);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_picture: %s is not a valid SVG picture\n", qPrintable(in));
        return 1;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without this the undrawn parts would show garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // Painting has to be over before the image is encoded.
    painter.end();
    QSaveFile file(out);
    // The order matters: QSaveFile collects the data in a temporary file and only commit()
    // replaces the target, so a failed encode leaves an earlier picture as it was.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        std::fprintf(stderr, "render_picture: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

// GIF's variable-length LZW code stream, packed into the format's 255-byte sub-blocks.
class LzwWriter
{
public:
    explicit LzwWriter(QByteArray *out) : m_out(out) {}

    // Puts the code above the pending bits, lowest bit first, and hands on the full bytes. At most
    // 7 bits wait between calls and a code has at most 12, so 32 bits are enough. Example: code 16
    // then code 2, both in 5 bits, give 16 | 2 << 5 = 0x50 with 10 bits held; byte 0x50 goes out
    // and 2 bits stay.
    void write(int code, int size)
    {
        m_bits |= quint32(code) << m_count;
        m_count += size;
        while (m_count >= 8) {
            pushByte(char(m_bits & 0xff));
            m_bits >>= 8;
            m_count -= 8;
        }
    }

    // To be called once, after the last code: zero bits fill up the last byte, the short block
    // goes out, and a zero length ends the data.
    void finish()
    {
        if (m_count > 0)
            pushByte(char(m_bits & 0xff));
        flushBlock();
        m_out->append('\0');
    }

private:
    void pushByte(char byte)
    {
        m_block.append(byte);
        // The length in front of a block is one byte, so a block cannot be longer.
        if (m_block.size() == 255)
            flushBlock();
    }
    void flushBlock()
    {
        // An empty block would be written as length 0, which a reader takes as the end of the
        // data.
        if (m_block.isEmpty())
            return;
        m_out->append(char(m_block.size()));
        m_out->append(m_block);
        m_block.clear();
    }

    QByteArray *m_out;
    QByteArray m_block;
    quint32 m_bits = 0;
    int m_count = 0;
};

void appendLe16(QByteArray *out, int value)
{
    out->append(char(value & 0xff));
    out->append(char((value >> 8) & 0xff));
}

// Writes one frame's pixels as GIF image data. Needs at least one pixel, and each pixel value must
// be below 1 << minCodeSize, as the codes from there on have other meanings.
void appendLzw(QByteArray *out, const std::vector<quint8> &pixels, int minCodeSize)
{
    const int clearCode = 1 << minCodeSize;
    out->append(char(minCodeSize));
    LzwWriter writer(out);
    // next[code][pixel] is the code for the run `code` extended by `pixel`. 0 means no such run
    // yet, which is unambiguous because new codes start above the end code.
    std::vector<std::array<quint16, 256>> next(4096);
    auto reset = [&] {
        for (auto &entry : next)
            entry.fill(0);
    };
    reset();
    int codeSize = minCodeSize + 1;
    // The last code in use. clearCode + 1 is the end code, so with minCodeSize 4 the first run
    // gets code 18.
    int maxCode = clearCode + 1;
    int current = -1;
    writer.write(clearCode, codeSize);
    for (quint8 pixel : pixels) {
        if (current < 0) {
            current = pixel;
        } else if (next[current][pixel]) {
            current = next[current][pixel];
        } else {
            writer.write(current, codeSize);
            next[current][pixel] = quint16(++maxCode);
            // With 5-bit codes, adding code 32 makes the next code 6 bits wide. The reader's table
            // is one entry behind, and it widens at this same point.
            if (maxCode >= (1 << codeSize))
                ++codeSize;
            // GIF codes end at 12 bits. The clear code still goes out in the old width; after it,
            // writer and reader both start again with an empty table.
            if (maxCode == 4095) {
                writer.write(clearCode, codeSize);
                reset();
                codeSize = minCodeSize + 1;
                maxCode = clearCode + 1;
            }
            current = pixel;
        }
    }
    // The loop writes a run only when a pixel breaks it, so the last run is still pending here.
    writer.write(current, codeSize);
    writer.write(clearCode, codeSize);
    // The clear code has put the reader back to the starting width, so codeSize no longer applies.
    writer.write(clearCode + 1, minCodeSize + 1);
    writer.finish();
}

// The "Waiting for Server." animation of the status line: a block running along a track.
int renderProgressGif(const QString &out)
{
    constexpr int width = 64;
    constexpr int height = 12;
    constexpr int frames = 16;
    constexpr int blockWidth = 18;
    // The entries not listed are zero, but all 16 must be written because the header announces 16.
    const std::array<quint32, 16> palette{0xffffff, 0xe6e9ed, 0xb8c0c9, 0x2f7fd1, 0x6aa5e3};
    QByteArray gif("GIF89a");
    appendLe16(&gif, width);
    appendLe16(&gif, height);
    gif.append(char(0xf3)); // global colour table of 16 entries
    gif.append('\0');
    gif.append('\0');
    for (quint32 rgb : palette) {
        gif.append(char((rgb >> 16) & 0xff));
        gif.append(char((rgb >> 8) & 0xff));
        gif.append(char(rgb & 0xff));
    }
    // The length is explicit because the data contains zero bytes, where a plain string would end.
    gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop for ever
    for (int frame = 0; frame < frames; ++frame) {
        std::vector<quint8> pixels(size_t(width) * height);
        // The block enters from outside on the left and leaves on the right: frame 0 gives -18
        // (hidden), frame 8 gives 41 - 18 = 23, frame 15 gives 76 - 18 = 58. Frame 16 would be 64,
        // just past the track, so the loop closes without a jump.
        const int left = frame * (width + blockWidth) / frames - blockWidth;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                quint8 index = 1;
                if (y == 0 || y == height - 1 || x == 0 || x == width - 1)
                    index = 2;
                else if (x >= left && x < left + blockWidth)
                    index = (x == left || x == left + blockWidth - 1) ? 4 : 3;
                pixels[size_t(y) * width + x] = index;
            }
        }
        gif.append("\x21\xf9\x04\x04", 4); // graphic control: keep the frame, no transparency
        appendLe16(&gif, 6);                // 60 ms per frame
        gif.append('\0');
        gif.append('\0');
        gif.append(char(0x2c));
        appendLe16(&gif, 0);
        appendLe16(&gif, 0);
        appendLe16(&gif, width);
        appendLe16(&gif, height);
        gif.append('\0');
        // 4 bits per pixel match the 16 colours of the table.
        appendLzw(&gif, pixels, 4);
    }
    gif.append(char(0x3b));
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(gif) != gif.size() || !file.commit()) {
        std::fprintf(stderr, "render_picture: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Text in a drawing needs the font database, hence a GUI application without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform's notes (no runtime directory, ...) would only clutter the build's output.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "render_picture: %s\n", qPrintable(message));
    });
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--progress-gif"))
        return renderProgressGif(args.at(2));
    bool widthOk = false;
    bool heightOk = false;
    // Five arguments include the program name. With another count, the flags stay false and the
    // usage text follows, with exit code 2 to tell it from a failed write.
    const int width = args.size() == 5 ? args.at(3).toInt(&widthOk) : 0;
    const int height = args.size() == 5 ? args.at(4).toInt(&heightOk) : 0;
    if (!widthOk || !heightOk || width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: render_picture <in.svg> <out.png> <width> <height>\n"
                             "       render_picture --progress-gif <out.gif>\n");
        return 2;
    }
    return renderPng(args.at(1), args.at(2), width, height);
}
