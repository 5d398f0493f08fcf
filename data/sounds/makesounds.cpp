// SPDX-License-Identifier: GPL-3.0-or-later
// Synthesizes the checker's two announcement sounds into the folder named on the command
// line: "wrong.wav", a soft falling two-note chime, and "vulgar.wav", a low double buzz.
// Both are 16-bit PCM mono at 22050 Hz, under 0.4 s, starting and ending at silence.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Rises from 0 to 1 over the first n samples (raised cosine); 1 afterwards.
double Rise(double t, double length) {
  if (t <= 0.0) return 0.0;
  if (t >= length) return 1.0;
  return 0.5 - 0.5 * std::cos(std::numbers::pi * t / length);
}

// A bell-like note: a sine with two quickly fading overtones and an exponential decay.
double BellNote(double t, double freq) {
  if (t < 0.0) return 0.0;
  const double body = std::exp(-t / 0.09);
  const double shine = std::exp(-t / 0.025);
  return Rise(t, 0.004) * body *
         (std::sin(kTwoPi * freq * t) + 0.35 * shine * std::sin(kTwoPi * 2.0 * freq * t) +
          0.12 * shine * std::sin(kTwoPi * 3.0 * freq * t));
}

// A soft buzz: odd harmonics falling off as 1/k (a rounded square wave) with a slight
// vibrato, between start and end seconds, with smooth edges.
double Buzz(double t, double start, double end, double freq) {
  if (t < start || t > end) return 0.0;
  const double u = t - start;
  const double gate = Rise(u, 0.015) * Rise(end - t, 0.05);
  const double phase = kTwoPi * freq * u + 0.08 * std::sin(kTwoPi * 6.0 * u);
  double v = 0.0;
  for (int k = 1; k <= 9; k += 2) v += std::sin(k * phase) / k;
  return gate * v;
}

// Scales the samples to the given peak, fades the last 20 ms to silence, and converts.
std::vector<std::int16_t> Finish(std::vector<double> s, double peak) {
  double max = 0.0;
  for (double v : s) max = std::max(max, std::abs(v));
  const std::size_t tail = kRate / 50;
  for (std::size_t i = 0; i < s.size(); ++i) {
    double v = max > 0.0 ? s[i] / max * peak : 0.0;
    const std::size_t left = s.size() - 1 - i;
    if (left < tail) v *= Rise(static_cast<double>(left), static_cast<double>(tail));
    s[i] = v;
  }
  std::vector<std::int16_t> out;
  for (double v : s) out.push_back(static_cast<std::int16_t>(std::lround(v * 32767.0)));
  return out;
}

std::vector<std::int16_t> Wrong() {
  const int n = static_cast<int>(0.36 * kRate);
  std::vector<double> s(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    s[i] = BellNote(t, 1318.5) + 0.9 * BellNote(t - 0.11, 1046.5);  // E6, then C6
  }
  return Finish(std::move(s), 0.45);
}

std::vector<std::int16_t> Vulgar() {
  const int n = static_cast<int>(0.32 * kRate);
  std::vector<double> s(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    s[i] = Buzz(t, 0.0, 0.13, 196.0) + Buzz(t, 0.17, 0.30, 174.6);  // G3, then F3
  }
  return Finish(std::move(s), 0.4);
}

void Put16(std::string& b, unsigned v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& b, unsigned v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples) {
  const unsigned dataBytes = static_cast<unsigned>(samples.size() * 2);
  std::string b = "RIFF";
  Put32(b, 36 + dataBytes);
  b += "WAVEfmt ";
  Put32(b, 16);
  Put16(b, 1);          // PCM
  Put16(b, 1);          // mono
  Put32(b, kRate);
  Put32(b, kRate * 2);  // bytes per second
  Put16(b, 2);          // bytes per frame
  Put16(b, 16);         // bits per sample
  b += "data";
  Put32(b, dataBytes);
  for (std::int16_t v : samples) Put16(b, static_cast<std::uint16_t>(v));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  if (!WriteWav(folder + "/wrong.wav", Wrong()) || !WriteWav(folder + "/vulgar.wav", Vulgar())) {
    std::fprintf(stderr, "%s: cannot write the sounds into %s\n", argv[0], folder.c_str());
    return 1;
  }
  return 0;
}
