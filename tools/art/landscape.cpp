#include "landscape.h"

#include "blur.h"
#include "castle.h"
#include "mask.h"
#include "noise.h"
#include "painting.h"
#include "pine.h"
#include "random.h"
#include "ridge.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvendal::art {
namespace {

constexpr int pictureWidth = 1920;
constexpr int pictureHeight = 1280;  // the window shows the top 1080 rows

// The scene's light: a moon high in the middle and a warm afterglow on the
// horizon behind the castle. The left third (news panels) and the bottom
// band (progress bars, Play) stay dark.
constexpr double moonX = 1130, moonY = 245, moonRadius = 50;
constexpr double glowX = 1330, glowY = 680;
constexpr double castleX = 1330, castleBase = 548;

struct Stop {
    double y;
    std::uint32_t colour;
};

Rgb gradient(const std::vector<Stop>& stops, double y) {
    if (y <= stops.front().y) {
        return hexColour(stops.front().colour);
    }
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (y <= stops[i].y) {
            const double t = smoothStep(stops[i - 1].y, stops[i].y, y);
            return mix(hexColour(stops[i - 1].colour), hexColour(stops[i].colour), t);
        }
    }
    return hexColour(stops.back().colour);
}

// 1 at the horizon glow's centre, fading over a wide, flat ellipse.
double horizonGlow(double x, double y) {
    const double dx = (x - glowX) / 820.0;
    const double dy = (y - glowY) / 250.0;
    return std::exp(-(dx * dx + dy * dy));
}

double moonDistance(double x, double y) {
    return std::hypot(x - moonX, y - moonY);
}

// How dark the calm areas are kept: 1 in the open middle, lower towards
// the left edge where the news panels sit.
double leftShade(double x) {
    return 0.62 + 0.38 * smoothStep(0.0, 980.0, x);
}

// The sky before the calm areas are darkened.
Rgb litSky(double x, double y) {
    static const std::vector<Stop> stops = {
        {0, 0x04061a}, {260, 0x0c1236}, {470, 0x221f4d}, {620, 0x4a2f5e}, {740, 0x7a4160}, {820, 0x8e4c58}};
    const Rgb c = gradient(stops, y);
    return mix(c, hexColour(0xe8925c), 0.85 * horizonGlow(x, y) * smoothStep(380, 760, y));
}

Rgb skyColour(double x, double y) {
    return scaled(litSky(x, y), leftShade(x));
}

void paintSky(Painting& p) {
    p.fill([](int x, int y) { return skyColour(x, y); });
}

// Cloud cover 0..1: long fractal banks, thicker in two bands, none near the
// horizon so that the mountains stand against clear glow.
Mask cloudCover() {
    const Noise shape(11);
    const Noise warp(23);
    Mask m{pictureWidth, pictureHeight, std::vector<float>(std::size_t(pictureWidth) * pictureHeight, 0.0f)};
    for (int y = 0; y < 700; ++y) {
        const double band = 0.22 * std::exp(-std::pow((y - 170) / 110.0, 2)) +
                            0.18 * std::exp(-std::pow((y - 470) / 70.0, 2)) - 0.12;
        const double fade = 1.0 - smoothStep(520, 690, y);
        for (int x = 0; x < pictureWidth; ++x) {
            const double w = warp.fractal(x / 650.0, y / 260.0, 3);
            const double n = shape.fractal(x / 540.0 + 0.8 * w, y / 115.0 + 0.3 * w, 6);
            const double d = smoothStep(0.02, 0.42, n + band) * fade;
            m.values[std::size_t(y) * pictureWidth + x] = static_cast<float>(d);
        }
    }
    return m;
}

void paintStars(Painting& p, const Mask& clouds) {
    Random random(0x5741525Bu);
    constexpr int count = 1400;
    for (int i = 0; i < count; ++i) {
        const double x = random.between(0, pictureWidth);
        const double y = std::pow(random.uniform(), 1.6) * 640.0;
        const double u = random.uniform();
        const double tint = random.uniform();
        double brightness = 0.08 + 0.85 * std::pow(u, 5.0);
        brightness *= 1.0 - smoothStep(300, 640, y);                        // lost in the glow
        brightness *= smoothStep(moonRadius * 2.2, moonRadius * 6.0, moonDistance(x, y));
        brightness *= 0.3 + 0.7 * smoothStep(0, 900, x);                     // calm on the left
        if (x < 520 && y < 110) {
            brightness *= 0.25;  // under the window title
        }
        const int cx = static_cast<int>(x);
        const int cy = static_cast<int>(y);
        brightness *= 1.0 - clouds.values[std::size_t(cy) * pictureWidth + cx];
        if (brightness < 0.01) {
            continue;
        }
        const Rgb colour = tint < 0.3 ? hexColour(0xc8d4ff) : (tint > 0.85 ? hexColour(0xffe2c0) : hexColour(0xffffff));
        const double sigma = u > 0.97 ? 1.0 : 0.6;
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const int px = cx + dx;
                const int py = cy + dy;
                if (px < 0 || py < 0 || px >= pictureWidth || py >= pictureHeight) {
                    continue;
                }
                const double ox = px + 0.5 - x;
                const double oy = py + 0.5 - y;
                const double w = brightness * std::exp(-(ox * ox + oy * oy) / (2 * sigma * sigma));
                Rgb& c = p.at(px, py);
                c = {float(c.r + colour.r * w), float(c.g + colour.g * w), float(c.b + colour.b * w)};
            }
        }
    }
}

void paintMoon(Painting& p) {
    const Rgb haloColour = hexColour(0xcfc3e0);
    p.addLight([&](int x, int y) {
        const double d = std::max(0.0, moonDistance(x + 0.5, y + 0.5) - moonRadius);
        const double light = 0.30 * std::exp(-d / 28.0) + 0.13 * std::exp(-d / 130.0) + 0.05 * std::exp(-d / 420.0);
        return scaled(haloColour, light);
    });
    const Noise maria(97);
    for (int y = int(moonY - moonRadius - 2); y <= int(moonY + moonRadius + 2); ++y) {
        for (int x = int(moonX - moonRadius - 2); x <= int(moonX + moonRadius + 2); ++x) {
            const double d = moonDistance(x + 0.5, y + 0.5);
            const double coverage = std::clamp(moonRadius - d + 0.5, 0.0, 1.0);
            if (coverage <= 0.0) {
                continue;
            }
            const double dark = smoothStep(0.05, 0.45, maria.fractal(x / 34.0, y / 34.0, 4));
            const double limb = 1.0 - 0.18 * std::pow(d / moonRadius, 3.0);
            const Rgb surface = scaled(mix(hexColour(0xfbf4e4), hexColour(0xc9c0c2), 0.55 * dark), limb);
            p.at(x, y) = mix(p.at(x, y), surface, coverage);
        }
    }
}

void paintClouds(Painting& p, const Mask& clouds) {
    const Noise depth(41);
    p.blend(clouds, [&](int x, int y) {
        const double thick = smoothStep(-0.2, 0.6, depth.fractal(x / 260.0, y / 70.0, 4));
        const Rgb shadow = scaled(hexColour(0x14112a), leftShade(x));
        const double moonLit = std::exp(-std::max(0.0, moonDistance(x, y) - moonRadius) / 210.0);
        const double glowLit = horizonGlow(x, y) * smoothStep(300, 620, y);
        Rgb c = mix(scaled(hexColour(0x3a3058), leftShade(x)), shadow, 0.35 + 0.5 * thick);
        c = mix(c, hexColour(0xd9cbd9), 0.85 * moonLit * (1.0 - 0.5 * thick));
        c = mix(c, hexColour(0xd07a5c), 0.7 * glowLit);
        return c;
    }, 0.92);
}

struct Peak {
    double x, halfWidth, height;
};

struct Layer {
    std::uint64_t seed;
    double baseline;    // mean foot of the ridge line
    double amplitude;
    double roughness;
    double depth;       // 0 = lost in the haze, 1 = black silhouette
    double rim;         // strength of the moonlit edge
    std::vector<Peak> peaks;  // massifs raised above the random line
};

// The ridge line of a layer as the y of its top edge for every column. The
// massifs scale the random line up rather than add a smooth hump, so their
// flanks keep the ridge's own jagged detail.
std::vector<double> ridgeTops(const Layer& layer) {
    Random random(layer.seed);
    const std::vector<double> heights = ridgeLine(random, pictureWidth, layer.amplitude, layer.roughness);
    std::vector<double> tops(pictureWidth);
    for (int x = 0; x < pictureWidth; ++x) {
        double raise = 0.0;
        for (const Peak& peak : layer.peaks) {
            const double d = (x - peak.x) / peak.halfWidth;
            raise += peak.height * std::exp(-d * d);
        }
        tops[x] = layer.baseline - heights[x] * (1.0 + raise / layer.amplitude) - 0.35 * raise;
    }
    return tops;
}

Mask ridgeMask(const std::vector<double>& tops, const std::function<void(cairo_t*)>& extra = {}) {
    return drawMask(pictureWidth, pictureHeight, [&](cairo_t* cr) {
        cairo_move_to(cr, 0, pictureHeight);
        for (int x = 0; x < pictureWidth; ++x) {
            cairo_line_to(cr, x, tops[x]);
        }
        cairo_line_to(cr, pictureWidth, tops.back());
        cairo_line_to(cr, pictureWidth, pictureHeight);
        cairo_close_path(cr);
        if (extra) {
            extra(cr);
        }
        cairo_fill(cr);
    });
}

// The colour distance fades to: the sky just above the horizon, cooled.
// Depends on the column only, so it is worked out once per column.
Rgb hazeColour(int x) {
    static const std::vector<Rgb> columns = [] {
        std::vector<Rgb> c(pictureWidth);
        for (int i = 0; i < pictureWidth; ++i) {
            c[i] = mix(litSky(i, 690), hexColour(0x3e3a66), 0.45);
        }
        return c;
    }();
    return columns[std::clamp(x, 0, pictureWidth - 1)];
}

// How much of the pixel's edge faces the moon, 0..1: the shape covers the
// pixel but not the few pixels beside it on the moon's side. Works for any
// outline, towers and overhangs included.
double moonRim(const Mask& mask, int x, int y) {
    const double dx = moonX - x;
    const double dy = moonY - y;
    const double length = std::hypot(dx, dy);
    double open = 0.0;
    for (int step = 1; step <= 3; ++step) {
        const int sx = std::clamp(int(std::lround(x + dx / length * step)), 0, mask.width - 1);
        const int sy = std::clamp(int(std::lround(y + dy / length * step)), 0, mask.height - 1);
        open += 1.0 - mask.values[std::size_t(sy) * mask.width + sx];
    }
    const double reach = std::exp(-std::abs(x - moonX) / 450.0);
    return mask.values[std::size_t(y) * mask.width + x] * open / 3.0 * reach;
}

void paintRidge(Painting& p, const Layer& layer, const Mask& mask) {
    const Noise rock(static_cast<std::uint32_t>(layer.seed * 7 + 1));
    const Rgb dark = hexColour(0x080a1c);
    const Rgb moonlight = hexColour(0xd8cce8);
    p.blend(mask, [&](int x, int y) {
        const double texture = 0.05 * rock.fractal(x / 30.0, y / 40.0, 4);
        Rgb c = mix(hazeColour(x), dark, std::clamp(layer.depth + texture, 0.0, 1.0));
        // Valley mist collects towards the foot of the layer.
        const double mist = 0.35 * (1.0 - layer.depth * 0.6) * smoothStep(layer.baseline - 90, layer.baseline + 70, y);
        c = mix(c, hazeColour(x), mist);
        c = mix(c, moonlight, std::min(1.0, layer.rim * moonRim(mask, x, y)));
        return scaled(c, leftShade(x));
    });
}

// Soft horizontal mist around `centreY`, broken up by noise.
void paintFogBand(Painting& p, std::uint32_t seed, double centreY, double halfHeight, double strength) {
    const Noise n(seed);
    Mask m{pictureWidth, pictureHeight, std::vector<float>(std::size_t(pictureWidth) * pictureHeight, 0.0f)};
    const int top = std::max(0, int(centreY - 2.5 * halfHeight));
    const int bottom = std::min(pictureHeight, int(centreY + 2.5 * halfHeight));
    for (int y = top; y < bottom; ++y) {
        const double band = std::exp(-std::pow((y - centreY) / halfHeight, 2));
        for (int x = 0; x < pictureWidth; ++x) {
            const double wisps = smoothStep(-0.35, 0.45, n.fractal(x / 420.0, y / 45.0, 5));
            m.values[std::size_t(y) * pictureWidth + x] = static_cast<float>(band * wisps);
        }
    }
    p.blend(m, [](int x, int) { return scaled(mix(hazeColour(x), hexColour(0xb8aacc), 0.25), leftShade(x)); },
            strength);
}

void paintCastleWindows(Painting& p, const std::vector<LitWindow>& windows) {
    Mask lit = drawMask(pictureWidth, pictureHeight, [&](cairo_t* cr) {
        for (const LitWindow& w : windows) {
            cairo_rectangle(cr, w.x, w.y, w.width, w.height);
        }
        cairo_fill(cr);
    });
    Mask halo = lit;
    blurMask(halo.values, halo.width, halo.height, 4, 3);
    const Rgb warm = hexColour(0xffa24a);
    p.addLight([&](int x, int y) {
        const std::size_t i = std::size_t(y) * pictureWidth + x;
        return scaled(warm, 2.2 * halo.values[i]);
    });
    p.blend(lit, [](int, int) { return hexColour(0xffd49a); }, 0.9);
}

void paintMountains(Painting& p) {
    const Layer far{101, 650, 120, 0.7, 0.42, 0.35, {{560, 170, 150}, {1000, 130, 110}, {1700, 180, 170}}};
    const Layer middle{202, 710, 90, 0.7, 0.58, 0.3, {{300, 150, 90}, {820, 120, 150}, {1560, 150, 130}}};
    const Layer crag{303, 780, 60, 0.66, 0.74, 0.35, {{620, 140, 60}, {1800, 120, 90}}};
    const Layer hills{404, 855, 50, 0.6, 0.86, 0.3, {{150, 200, 50}, {1150, 160, 30}}};

    for (const Layer* layer : {&far, &middle}) {
        const std::vector<double> tops = ridgeTops(*layer);
        paintRidge(p, *layer, ridgeMask(tops));
        paintFogBand(p, std::uint32_t(layer->seed), layer->baseline + 10, 38, 0.4);
    }

    // The castle's crag: a sheer, broken rock standing out of the third
    // ridge, flat on top where the walls stand.
    const std::vector<double> tops = ridgeTops(crag);
    Random cliffs(313);
    const double top = castleBase + 4;
    // Each side: a sheer cliff below the walls, then a scree slope.
    const auto side = [&cliffs](Point wall, Point ledge, Point foot) {
        std::vector<Point> cliff = jaggedLine(cliffs, wall, ledge, 5, 0.16, 0.7);
        const std::vector<Point> slope = jaggedLine(cliffs, ledge, foot, 6, 0.1, 0.7);
        cliff.insert(cliff.end(), slope.begin() + 1, slope.end());
        return cliff;
    };
    const std::vector<Point> left = side({castleX - 126, top}, {castleX - 165, 700}, {castleX - 330, 830});
    const std::vector<Point> right = side({castleX + 106, top}, {castleX + 160, 690}, {castleX + 440, 810});
    std::vector<LitWindow> windows;
    const Mask cragMask = ridgeMask(tops, [&](cairo_t* cr) {
        // Each shape is filled on its own: their outlines run in different
        // directions and would cancel out in one fill.
        cairo_fill(cr);
        for (const Point& point : left) {
            cairo_line_to(cr, point.x, point.y);
        }
        cairo_line_to(cr, left.back().x, pictureHeight);
        cairo_line_to(cr, right.back().x, pictureHeight);
        for (auto point = right.rbegin(); point != right.rend(); ++point) {
            cairo_line_to(cr, point->x, point->y);
        }
        cairo_close_path(cr);
        cairo_fill(cr);
        windows = traceCastle(cr, castleX, castleBase);
    });
    paintRidge(p, crag, cragMask);
    paintCastleWindows(p, windows);
    paintFogBand(p, 303, crag.baseline + 5, 34, 0.45);

    const std::vector<double> hillTops = ridgeTops(hills);
    paintRidge(p, hills, ridgeMask(hillTops));
}

// A row of pines along a gently rolling ground line.
Mask forestMask(std::uint64_t seed, double ground, double minHeight, double maxHeight, double minGap,
                double maxGap) {
    Random random(seed);
    return drawMask(pictureWidth, pictureHeight, [&](cairo_t* cr) {
        const std::vector<double> rise = ridgeLine(random, pictureWidth, 40, 0.5);
        cairo_move_to(cr, 0, pictureHeight);
        for (int x = 0; x < pictureWidth; x += 4) {
            cairo_line_to(cr, x, ground - rise[x]);
        }
        cairo_line_to(cr, pictureWidth, ground - rise.back());
        cairo_line_to(cr, pictureWidth, pictureHeight);
        cairo_close_path(cr);
        // Groves and clearings: trees stand taller and closer where the
        // slow noise is high.
        const Noise groves(static_cast<std::uint32_t>(seed));
        for (double x = -20; x < pictureWidth + 20;) {
            const int column = std::clamp(int(x), 0, pictureWidth - 1);
            const double grove = smoothStep(-0.45, 0.45, groves.fractal(x / 300.0, 0.5, 3));
            const double height = (minHeight + (maxHeight - minHeight) * std::pow(random.uniform(), 1.5)) *
                                  (0.55 + 0.6 * grove);
            tracePine(cr, random, x, ground - rise[column] + 4, height);
            x += random.between(minGap, maxGap) * (1.8 - grove);
        }
        cairo_fill(cr);
    });
}

void paintForest(Painting& p) {
    const Mask distant = forestMask(505, 905, 26, 70, 7, 16);
    p.blend(distant, [](int x, int) { return scaled(mix(hazeColour(x), hexColour(0x080a16), 0.88), leftShade(x)); });
    paintFogBand(p, 606, 905, 30, 0.35);

    const Mask near = forestMask(707, 1010, 70, 210, 18, 46);
    p.blend(near, [](int, int) { return hexColour(0x04050b); });

    // Tall pines framing the picture at both edges.
    Random random(808);
    const Mask framing = drawMask(pictureWidth, pictureHeight, [&](cairo_t* cr) {
        for (const double x : {-30.0, 40.0, 95.0}) {
            tracePine(cr, random, x + random.between(-10, 10), 1060, random.between(430, 620));
        }
        for (const double x : {1905.0, 1850.0}) {
            tracePine(cr, random, x + random.between(-10, 10), 1060, random.between(380, 520));
        }
        cairo_fill(cr);
    });
    p.blend(framing, [](int, int) { return hexColour(0x030409); });
}

// Final grading: a vignette, and the bottom band and the left side kept dark
// under the window's text.
void grade(Painting& p) {
    for (int y = 0; y < pictureHeight; ++y) {
        for (int x = 0; x < pictureWidth; ++x) {
            const double dx = (x - 1180.0) / 1250.0;
            const double dy = (y - 460.0) / 760.0;
            double shade = 1.0 - 0.45 * smoothStep(0.35, 1.15, std::sqrt(dx * dx + dy * dy));
            shade *= 1.0 - 0.55 * smoothStep(760, 1080, y);
            p.at(x, y) = scaled(p.at(x, y), shade);
        }
    }
}

}  // namespace

Surface drawBackground() {
    Painting p(pictureWidth, pictureHeight);
    paintSky(p);
    const Mask clouds = cloudCover();
    paintStars(p, clouds);
    paintMoon(p);
    paintClouds(p, clouds);
    paintMountains(p);
    paintForest(p);
    grade(p);
    return p.toSurface(0xD17E5EEDu);
}

}  // namespace orvendal::art
