// A picture of what a window shows on the screen, taken from the screen's
// device context as a user would see it, and its PNG file: the window tests
// look at the pixels, and keep the file for a person to look at.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace kestrovan::test {

// Copies a window's rectangle from the screen into memory and can write it out as a PNG without an
// image library. Of first lets the window settle, then copies the pixels through a temporary
// bitmap into a vector that no longer depends on any GDI object. SavePng turns those pixels into
// filtered rows, wraps them in an uncompressed zlib stream and frames that in chunks with
// checksums. What it captures is what the display shows, so another window lying on top is
// captured too.
class TScreenPicture {
public:
    // The pixels of Window's rectangle on the screen, once everything queued
    // for this thread's windows has been painted and reached the display.
    static TScreenPicture Of(HWND window) {
        Settle(window);
        RECT place;
        GetWindowRect(window, &place);
        TScreenPicture picture;
        picture.width_ = static_cast<int>(place.right - place.left);
        picture.height_ = static_cast<int>(place.bottom - place.top);
        // The pixels start as zero, so if the bitmap cannot be made the picture keeps its full
        // size and is black.
        picture.pixels_.assign(static_cast<std::size_t>(picture.width_) * static_cast<std::size_t>(picture.height_), 0);

        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = picture.width_;
        info.bmiHeader.biHeight = -picture.height_;  // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        const HDC screen = GetDC(nullptr);
        const HDC memory = CreateCompatibleDC(screen);
        void* bits = nullptr;
        const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap != nullptr && bits != nullptr) {
            const HGDIOBJ old = SelectObject(memory, bitmap);
            BitBlt(memory, 0, 0, picture.width_, picture.height_, screen, place.left, place.top, SRCCOPY);
            // GDI may still hold the copy in its batch. Without the flush the bits could be read
            // before the copy has been carried out.
            GdiFlush();
            const auto* source = static_cast<const std::uint32_t*>(bits);
            // At 32 bits a pixel the rows have no padding, so one flat loop covers the bitmap. The
            // mask drops the unused top byte, which would otherwise upset comparisons with
            // 0xRRGGBB.
            for (std::size_t i = 0; i < picture.pixels_.size(); ++i) picture.pixels_[i] = source[i] & 0xFFFFFFu;
            // The bitmap has to be out of the device context before it can be deleted.
            SelectObject(memory, old);
        }
        if (bitmap != nullptr) DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return picture;
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    // 0xRRGGBB; black outside the picture.
    std::uint32_t At(int x, int y) const {
        // Pixels outside look the same as black ones, so a test that expects black should check
        // the size as well.
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
        return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
    }

    // Writes the picture as an 8-bit RGB PNG (stored, uncompressed).
    bool SavePng(const std::string& path) const {
        std::vector<std::uint8_t> raw;
        raw.reserve(static_cast<std::size_t>(height_) * (1 + 3 * static_cast<std::size_t>(width_)));
        for (int y = 0; y < height_; ++y) {
            raw.push_back(0);  // no filter
            for (int x = 0; x < width_; ++x) {
                const std::uint32_t rgb = At(x, y);
                raw.push_back(static_cast<std::uint8_t>(rgb >> 16));
                raw.push_back(static_cast<std::uint8_t>(rgb >> 8));
                raw.push_back(static_cast<std::uint8_t>(rgb));
            }
        }
        std::vector<std::uint8_t> zlib = {0x78, 0x01};
        // A stored block holds at most 65535 bytes because its length field has 16 bits. A 700 by
        // 340 picture has 340 * 2101 = 714340 raw bytes and so takes 11 blocks, the last with
        // 58990. The test for at == 0 gives an empty picture one empty final block, which the
        // stream needs to end properly.
        for (std::size_t at = 0; at < raw.size() || at == 0;) {
            const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
            const bool last = at + length == raw.size();
            zlib.push_back(last ? 1 : 0);
            // The length and its complement go low byte first, unlike the other numbers in the
            // file: 14 becomes 0E 00 F1 FF.
            for (std::size_t v : {length, length ^ 0xFFFFu}) {
                zlib.push_back(static_cast<std::uint8_t>(v));
                zlib.push_back(static_cast<std::uint8_t>(v >> 8));
            }
            zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                        raw.begin() + static_cast<std::ptrdiff_t>(at + length));
            at += length;
            if (last) break;
        }
        // The checksum is taken over the raw rows, not over the stream with its block headers.
        PutBig(zlib, Adler32(raw));

        std::vector<std::uint8_t> header;
        PutBig(header, static_cast<std::uint32_t>(width_));
        PutBig(header, static_cast<std::uint32_t>(height_));
        header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace

        std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        Chunk(file, "IHDR", header);
        Chunk(file, "IDAT", zlib);
        Chunk(file, "IEND", {});
        // Binary mode matters on Windows, where text mode would turn each 0x0A byte into two.
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) return false;
        const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
        // fclose comes first in the condition so that the file is closed even after a short write.
        // Its result counts because buffered data may fail to reach the disk only then.
        return std::fclose(out) == 0 && written;
    }

private:
    // Paints what is pending and gives the display a moment to show it.
    static void Settle(HWND window) {
        // Handling messages can invalidate parts again, hence several rounds. They cost at least
        // 150 ms a picture, and the window's handlers run inside this call.
        for (int round = 0; round < 3; ++round) {
            RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            GdiFlush();
            Sleep(50);
        }
    }

    static void PutBig(std::vector<std::uint8_t>& out, std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    // Reducing at each step keeps both sums below 65521, so they fit the two 16-bit halves of the
    // result. A single byte 97 gives a = b = 98, or 0x00620062.
    static std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
        std::uint32_t a = 1;
        std::uint32_t b = 0;
        for (std::uint8_t byte : data) {
            a = (a + byte) % 65521u;
            b = (b + a) % 65521u;
        }
        return (b << 16) | a;
    }
    static std::uint32_t Crc32(const std::vector<std::uint8_t>& data) {
        // The table is built once, on the first call. It works from the lowest bit up, which is
        // why the shifts go right.
        static const std::array<std::uint32_t, 256> table = [] {
            std::array<std::uint32_t, 256> t{};
            for (std::uint32_t n = 0; n < 256; ++n) {
                std::uint32_t c = n;
                for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                t[n] = c;
            }
            return t;
        }();
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::uint8_t byte : data) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
        return crc ^ 0xFFFFFFFFu;
    }
    // The length counts the data alone, while the checksum covers the type and the data. The type
    // must have at least four characters, as four are read.
    static void Chunk(std::vector<std::uint8_t>& file, const char* type, const std::vector<std::uint8_t>& data) {
        PutBig(file, static_cast<std::uint32_t>(data.size()));
        std::vector<std::uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        file.insert(file.end(), typed.begin(), typed.end());
        PutBig(file, Crc32(typed));
    }

    int width_ = 0;
    int height_ = 0;
    // Row after row from the top, width_ * height_ entries; At and SavePng rely on that order.
    std::vector<std::uint32_t> pixels_;
};

}  // namespace kestrovan::test

#endif  // _WIN32
