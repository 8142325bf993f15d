/*
 * Checks the compiled resource table: its 90 names in fixed order, each with its source file name,
 * a non-empty block and a trailing zero byte, and lookups that agree with the direct symbols and
 * find nothing for unknown names. It then checks what the contents must be: PNGs decode at known
 * sizes, with transparent frames and levers in the right place; fonts load as typefaces; SVG icons
 * are black-filled paths; number tables have rows of 16 float literals; and the spring impulse
 * response decays, disperses and stays dense like a spring tank. It must also match byte for byte
 * what its generator renders now. resource wraps each lookup, and the SpringResponse fixture reads
 * the WAV once for all its tests.
 */
#include "BinaryData.h"
#include "resources/generators/SpringImpulseResponse.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <map>
#include <string>
#include <vector>

namespace
{

// Must match the generated resource list in order. Adding a resource means inserting it at its
// place and updating the counts: 90 in all, 65 containing "_png" and 18 ending "_svg".
const char* const expectedNames[] = {
    "OpenSansBold_ttf", "OpenSansRegular_ttf",
    "lock_png",         "unlock_png",
    "velmoralogo_svg",  "chevronleft_svg",
    "chevronright_svg", "corner_svg",
    "discord_svg",      "download_svg",
    "envelope_svg",     "facebook_svg",
    "instagram_svg",    "key_svg",
    "locksolid_svg",    "mehblank_svg",
    "newspaper_svg",    "settings_svg",
    "twitter_svg",      "unlocksolid_svg",
    "youtube_svg",      "echo_png",
    "echo_knob_png",    "fx_off_png",
    "fx_on_png",        "indent_png",
    "keys_off_png",     "keys_on_png",
    "overdrive_png",    "overdrive_knob_png",
    "phase_knob_png",   "phaser_png",
    "spring_png",       "spring_knob_png",
    "stomp_off_png",    "stomp_on_png",
    "sync_off_png",     "sync_on_png",
    "tone_knob_png",    "bell_off_2x_png",
    "bell_on_2x_png",   "bypass_off_2x_png",
    "bypass_on_2x_png", "delete_off_2x_png",
    "delete_on_2x_png", "more_off_2x_png",
    "more_on_2x_png",   "next_off_2x_png",
    "next_on_2x_png",   "prev_off_2x_png",
    "prev_on_2x_png",   "random_off_2x_png",
    "random_on_2x_png", "save_off_2x_png",
    "save_on_2x_png",   "nacre_title_svg",
    "scews_x2_png",     "_3way_switch_small_horiz_png",
    "bender_png",       "lfo_off_png",
    "lfo_on_png",       "main_knob_png",
    "main_knob2_png",   "slider_png",
    "_2way_off_png",    "_2way_on_png",
    "_3way_switch_png", "_4way_switch_png",
    "white_on_png",     "white_off_png",
    "white2_off_png",   "white2_on_png",
    "white3_off_png",   "white3_on_png",
    "tiny_knob_png",    "background_png",
    "sync_off_png2",    "sync_on_png2",
    "screw_knob_png",   "bypass_off_png",
    "bypass_on_png",    "keys_off_png2",
    "keys_on_png2",     "oe05_inc",
    "oe08_inc",         "oedge_inc",
    "makefile",         "Torsion_stereo_wav",
    "NACRE_512_png",    "NACRE_1024_png",
};

struct Resource
{
    const char* data;
    int size;
};

Resource resource (const char* name)
{
    // The lookup writes the size, so the -1 never survives a call.
    Resource r{nullptr, -1};
    r.data = BinaryData::getNamedResource (name, r.size);
    return r;
}

// The source file name: the last "_" becomes ".", except for names that lost a hyphen or a
// leading digit, or carry the "2" of a repeated file name.
std::string expectedFilename (const std::string& name)
{
    // Names whose source file name cannot be recovered by swapping the last underscore, listed
    // with their files.
    static const std::map<std::string, std::string> exceptions = {
        {"OpenSansBold_ttf", "OpenSans-Bold.ttf"},
        {"OpenSansRegular_ttf", "OpenSans-Regular.ttf"},
        {"velmoralogo_svg", "velmora-logo.svg"},
        {"chevronleft_svg", "chevron-left.svg"},
        {"chevronright_svg", "chevron-right.svg"},
        {"locksolid_svg", "lock-solid.svg"},
        {"mehblank_svg", "meh-blank.svg"},
        {"unlocksolid_svg", "unlock-solid.svg"},
        {"_3way_switch_small_horiz_png", "3way_switch_small_horiz.png"},
        {"_2way_off_png", "2way_off.png"},
        {"_2way_on_png", "2way_on.png"},
        {"_3way_switch_png", "3way_switch.png"},
        {"_4way_switch_png", "4way_switch.png"},
        {"sync_off_png2", "sync_off.png"},
        {"sync_on_png2", "sync_on.png"},
        {"keys_off_png2", "keys_off.png"},
        {"keys_on_png2", "keys_on.png"},
    };
    if (auto it = exceptions.find (name); it != exceptions.end())
        return it->second;
    auto filename = name;
    // Only the last underscore changes: "Torsion_stereo_wav" becomes "Torsion_stereo.wav". A name
    // without one, such as "makefile", is returned unchanged.
    if (auto underscore = filename.rfind ('_'); underscore != std::string::npos)
        filename[underscore] = '.';
    return filename;
}

} // namespace

TEST (BinaryData, HoldsTheNinetyResourcesInTableOrder)
{
    // ASSERT stops the test before the loop could index past the end of expectedNames.
    ASSERT_EQ (BinaryData::namedResourceListSize, 90);
    ASSERT_EQ (std::size (expectedNames), (size_t)90);
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        // Adds the resource name to every failure reported inside the loop.
        SCOPED_TRACE (expectedNames[i]);
        EXPECT_STREQ (BinaryData::namedResourceList[i], expectedNames[i]);
        EXPECT_EQ (std::string (BinaryData::originalFilenames[i]), expectedFilename (expectedNames[i]));

        const auto r = resource (expectedNames[i]);
        ASSERT_NE (r.data, nullptr);
        EXPECT_GT (r.size, 0);
        // Every block ends with a zero byte beyond its size, so text resources are C strings.
        EXPECT_EQ (r.data[r.size], 0);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (expectedNames[i]),
                      expectedFilename (expectedNames[i]).c_str());
    }
}

TEST (BinaryData, DirectSymbolsMatchTheLookup)
{
    struct Entry
    {
        const char* name;
        const char* data;
        int size;
    };
    // The sample covers a leading underscore, a repeated-file suffix, the WAV and a font.
    const Entry entries[] = {
        {"download_svg", BinaryData::download_svg, BinaryData::download_svgSize},
        {"scews_x2_png", BinaryData::scews_x2_png, BinaryData::scews_x2_pngSize},
        {"_3way_switch_png", BinaryData::_3way_switch_png, BinaryData::_3way_switch_pngSize},
        {"sync_off_png2", BinaryData::sync_off_png2, BinaryData::sync_off_png2Size},
        {"Torsion_stereo_wav", BinaryData::Torsion_stereo_wav, BinaryData::Torsion_stereo_wavSize},
        {"OpenSansBold_ttf", BinaryData::OpenSansBold_ttf, BinaryData::OpenSansBold_ttfSize},
    };
    for (const auto& e : entries)
    {
        SCOPED_TRACE (e.name);
        const auto r = resource (e.name);
        // Pointer equality shows the lookup returns the symbol's own block.
        EXPECT_EQ (r.data, e.data);
        EXPECT_EQ (r.size, e.size);
    }
}

TEST (BinaryData, KnownSizesAndRepeatedFiles)
{
    // Exact byte counts, so changing any of these files means updating its number here.
    EXPECT_EQ (resource ("download_svg").size, 522);
    EXPECT_EQ (resource ("mehblank_svg").size, 293);
    EXPECT_EQ (resource ("newspaper_svg").size, 848);
    EXPECT_EQ (resource ("settings_svg").size, 2465);
    EXPECT_EQ (resource ("velmoralogo_svg").size, 9245);
    EXPECT_EQ (resource ("nacre_title_svg").size, 678);
    EXPECT_EQ (resource ("makefile").size, 471);
    EXPECT_EQ (resource ("Torsion_stereo_wav").size, 1728044);

    // A repeated file is stored twice: the blocks sit at different addresses with identical bytes.
    for (auto [first, repeat] : {std::pair{"sync_off_png", "sync_off_png2"},
                                 {"sync_on_png", "sync_on_png2"},
                                 {"keys_off_png", "keys_off_png2"},
                                 {"keys_on_png", "keys_on_png2"}})
    {
        SCOPED_TRACE (repeat);
        const auto a = resource (first), b = resource (repeat);
        EXPECT_NE (a.data, b.data);
        // ASSERT on equal sizes keeps memcmp from reading past the shorter block.
        ASSERT_EQ (a.size, b.size);
        EXPECT_EQ (std::memcmp (a.data, b.data, (size_t)a.size), 0);
    }
}

TEST (BinaryData, UnknownNamesFindNothing)
{
    // "mPck_png" has the same 32-bit hash as "lock_png": the name itself must still match.
    for (const char* name : {"", "nothing", "download_sv", "download_svg ", "Download_svg", "mPck_png", "lock.png"})
    {
        SCOPED_TRACE (name);
        // The size starts non-zero, so a miss must write zero into it.
        int size = 1234;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr);
    }
    int size = 1234;
    // A null name must behave like an unknown one.
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (nullptr), nullptr);
}

TEST (BinaryData, PicturesDecodeAtTheirPixelSizes)
{
    struct Picture
    {
        const char* name;
        int width, height;
    };
    const Picture pictures[] = {
        {"lock_png", 64, 64},           {"unlock_png", 64, 64},
        {"background_png", 2400, 1250}, {"indent_png", 1864, 358},
        {"echo_png", 460, 290},         {"overdrive_png", 460, 290},
        {"phaser_png", 460, 290},       {"spring_png", 460, 290},
        {"scews_x2_png", 212, 30},      {"main_knob_png", 94, 12126},
        {"main_knob2_png", 110, 14190}, {"tiny_knob_png", 50, 6966},
        {"echo_knob_png", 118, 15222},  {"overdrive_knob_png", 120, 16512},
        {"phase_knob_png", 119, 15222}, {"spring_knob_png", 90, 11352},
        {"tone_knob_png", 106, 13416},  {"bender_png", 246, 7998},
        {"slider_png", 104, 30960},     {"_2way_off_png", 58, 120},
        {"_2way_on_png", 58, 120},      {"_3way_switch_png", 58, 480},
        {"_4way_switch_png", 58, 640},  {"_3way_switch_small_horiz_png", 160, 174},
        {"white_on_png", 100, 166},     {"white_off_png", 100, 166},
        {"white2_on_png", 100, 166},    {"white2_off_png", 100, 166},
        {"white3_on_png", 100, 166},    {"white3_off_png", 100, 166},
        {"fx_on_png", 54, 128},         {"fx_off_png", 54, 128},
        {"keys_on_png", 67, 112},       {"keys_off_png", 67, 112},
        {"lfo_on_png", 132, 76},        {"lfo_off_png", 132, 76},
        {"stomp_on_png", 70, 51},       {"stomp_off_png", 70, 51},
        {"sync_on_png", 40, 40},        {"sync_off_png", 40, 40},
        {"bypass_on_png", 40, 40},      {"bypass_off_png", 40, 40},
        {"bell_on_2x_png", 40, 40},     {"bell_off_2x_png", 40, 40},
        {"bypass_on_2x_png", 40, 40},   {"bypass_off_2x_png", 40, 40},
        {"more_on_2x_png", 40, 40},     {"more_off_2x_png", 40, 40},
        {"delete_on_2x_png", 62, 50},   {"delete_off_2x_png", 62, 50},
        {"random_on_2x_png", 62, 50},   {"random_off_2x_png", 62, 50},
        {"save_on_2x_png", 62, 50},     {"save_off_2x_png", 62, 50},
        {"next_on_2x_png", 42, 24},     {"next_off_2x_png", 42, 24},
        {"prev_on_2x_png", 42, 24},     {"prev_off_2x_png", 42, 24},
        {"sync_off_png2", 40, 40},      {"sync_on_png2", 40, 40},
        {"keys_off_png2", 67, 112},     {"keys_on_png2", 67, 112},
        {"screw_knob_png", 80, 10320},  {"NACRE_512_png", 512, 512},
        {"NACRE_1024_png", 1024, 1024},
    };

    int numPngs = 0;
    // "_png" also matches the repeated "_png2" names. Only the count is compared, so each new PNG
    // must also be added to pictures by hand.
    for (const char* name : expectedNames)
        numPngs += juce::String (name).contains ("_png") ? 1 : 0;
    EXPECT_EQ (numPngs, 65);
    EXPECT_EQ (std::size (pictures), (size_t)numPngs);

    // The standard eight-byte PNG file signature.
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (const auto& p : pictures)
    {
        SCOPED_TRACE (p.name);
        const auto r = resource (p.name);
        ASSERT_NE (r.data, nullptr);
        // At least nine bytes guarantee the signature comparison stays inside the block.
        ASSERT_GT (r.size, 8);
        EXPECT_EQ (std::memcmp (r.data, signature, sizeof (signature)), 0);
        // loadFrom picks the decoder from the data itself, so a signature check alone would not
        // prove the image decodes.
        const auto image = juce::ImageFileFormat::loadFrom (r.data, (size_t)r.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), p.width);
        EXPECT_EQ (image.getHeight(), p.height);
    }
}

TEST (BinaryData, WidgetsOnThePanelAreTransparentAroundTheirArt)
{
    // A control drawn over the panel lets the panel show at its frame's corner, not at its centre.
    struct Widget
    {
        const char* name;
        int centreX, centreY;
    };
    for (const auto& w :
         {Widget{"main_knob_png", 47, 47}, Widget{"slider_png", 52, 120}, Widget{"_4way_switch_png", 29, 80},
          Widget{"white_on_png", 50, 100}, Widget{"sync_on_png", 20, 20}, Widget{"stomp_off_png", 46, 25},
          Widget{"lock_png", 32, 45}, Widget{"prev_off_2x_png", 21, 12}})
    {
        SCOPED_TRACE (w.name);
        const auto r = resource (w.name);
        const auto image = juce::ImageFileFormat::loadFrom (r.data, (size_t)r.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (w.centreX, w.centreY).getAlpha(), 255);
    }
    const auto r = resource ("background_png");
    const auto background = juce::ImageFileFormat::loadFrom (r.data, (size_t)r.size);
    // The background is opaque at the centre of its 2400 x 1250 art.
    EXPECT_EQ (background.getPixelAt (1200, 600).getAlpha(), 255);
}

// A stepped switch shows choice k in frame k: its lever stands in the k-th of n equal stretches of
// the frame, counted from the bottom of an upright switch and from the left of a lying one.
TEST (BinaryData, SwitchFramesShowTheLeverAtTheirChoice)
{
    struct Strip
    {
        const char* name;
        int frames;
        bool lying;
    };
    for (const auto& strip : {Strip{"_3way_switch_png", 3, false}, Strip{"_4way_switch_png", 4, false},
                              Strip{"_3way_switch_small_horiz_png", 3, true}})
    {
        SCOPED_TRACE (strip.name);
        const auto r = resource (strip.name);
        const auto image = juce::ImageFileFormat::loadFrom (r.data, (size_t)r.size);
        ASSERT_TRUE (image.isValid());
        // Frames are stacked vertically. The 4-way switch is 640 pixels tall, so each of its
        // frames is 160 high and 58 wide.
        const int width = image.getWidth(), height = image.getHeight() / strip.frames;
        const int length = strip.lying ? width : height;
        for (int frame = 0; frame < strip.frames; ++frame)
        {
            // The lever is the bright metal; bezel, slot and shadows are near black.
            double sum = 0.0;
            int count = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const auto pixel = image.getPixelAt (x, frame * height + y);
                    // Pixels that are mostly opaque and brighter than half count as lever metal.
                    if (pixel.getAlpha() > 128 && pixel.getBrightness() > 0.5f)
                    {
                        // The position runs from the bottom for an upright switch, or from the
                        // left for a lying one. The 0.5 takes each pixel's centre.
                        sum += strip.lying ? x + 0.5 : height - y - 0.5;
                        ++count;
                    }
                }
            // At least 100 lever pixels keep the average from resting on a few stray highlights.
            ASSERT_GT (count, 100) << "frame " << frame;
            const double centre = sum / count;
            // Upright 3-way frames are 160 high, so a lever centred at 80 gives 80 × 3 / 160 =
            // 1.5, truncated to 1, the middle choice.
            EXPECT_EQ ((int)(centre * strip.frames / length), frame) << "lever centre " << centre << " of " << length;
        }
    }
}

TEST (BinaryData, FontsLoadAsTypefaces)
{
    for (auto [name, style] : {std::pair{"OpenSansBold_ttf", "Bold"}, {"OpenSansRegular_ttf", "Regular"}})
    {
        SCOPED_TRACE (name);
        const auto r = resource (name);
        // The typeface is made from the resource bytes in memory.
        auto typeface = juce::Typeface::createSystemTypefaceFor (r.data, (size_t)r.size);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Open Sans");
        EXPECT_EQ (typeface->getStyle(), style);
        // A positive string width shows the font has usable glyphs.
        EXPECT_GT (typeface->getStringWidth ("NACRE"), 0.0f);
    }
}

TEST (BinaryData, IconsAreBlackVectorArtWithTheirViewBoxes)
{
    const std::map<std::string, juce::String> viewBoxes = {
        {"velmoralogo_svg", "0 0 1500 1500"}, {"nacre_title_svg", "0 0 227.148 71.245"},
        {"chevronleft_svg", "0 0 320 512"},   {"chevronright_svg", "0 0 320 512"},
        {"locksolid_svg", "0 0 448 512"},     {"unlocksolid_svg", "0 0 448 512"},
        {"settings_svg", "0 0 640 512"},      {"envelope_svg", "0 0 512 512"},
        {"key_svg", "0 0 512 512"},
    };

    int numSvgs = 0;
    for (const char* name : expectedNames)
    {
        if (!juce::String (name).endsWith ("_svg"))
            continue;
        ++numSvgs;
        SCOPED_TRACE (name);
        const auto r = resource (name);
        auto drawable = juce::Drawable::createFromImageData (r.data, (size_t)r.size);
        ASSERT_NE (drawable, nullptr);
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());

        // The text is also parsed as XML so its attributes can be inspected directly.
        auto xml = juce::parseXML (juce::String::fromUTF8 (r.data, r.size));
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("svg"));
        // Only the icons listed in viewBoxes have their viewBox pinned; the rest are checked for
        // drawing and paths only.
        if (auto it = viewBoxes.find (name); it != viewBoxes.end())
        {
            EXPECT_EQ (xml->getStringAttribute ("viewBox"), it->second);
        }

        // Everything is filled opaque black so that the editor's recolouring reaches it all.
        int numPaths = 0;
        // Iterates the path elements that are direct children of the svg element.
        for (auto* path : xml->getChildWithTagNameIterator ("path"))
        {
            ++numPaths;
            EXPECT_EQ (path->getStringAttribute ("fill"), "#000000");
            EXPECT_FALSE (path->hasAttribute ("stroke"));
            EXPECT_FALSE (path->hasAttribute ("opacity"));
        }
        EXPECT_GT (numPaths, 0);
    }
    EXPECT_EQ (numSvgs, 18);
}

TEST (BinaryData, NumberTablesHaveTheirShape)
{
    // Each pair is a table and the number of brace rows it must have.
    for (auto [name, rows] : {std::pair{"oe05_inc", 257}, {"oe08_inc", 257}, {"oedge_inc", 256}})
    {
        SCOPED_TRACE (name);
        const auto r = resource (name);
        juce::StringArray lines;
        lines.addLines (juce::String::fromUTF8 (r.data, r.size));
        int numRows = 0;
        for (const auto& line : lines)
        {
            // Only lines starting with "{" are rows; declarations and other text are skipped.
            if (!line.startsWith ("{"))
                continue;
            ++numRows;
            auto values = juce::StringArray::fromTokens (
                line.fromFirstOccurrenceOf ("{", false, false).upToLastOccurrenceOf ("}", false, false), ",", "");
            values.trim();
            ASSERT_EQ (values.size(), 16) << line;
            for (const auto& v : values)
            {
                // Each value must be a float literal: an "f" suffix, and a finite number once that
                // is dropped.
                ASSERT_TRUE (v.endsWith ("f")) << v;
                EXPECT_TRUE (std::isfinite (v.dropLastCharacters (1).getDoubleValue()));
            }
        }
        EXPECT_EQ (numRows, rows);
    }
}

// Reads the spring response through JUCE's WAV reader; measures it in SpringResponse below.
class SpringResponse : public ::testing::Test
{
protected:
    // Runs once before the fixture's tests. Its results live in the static members below, which
    // every test reads.
    static void SetUpTestSuite()
    {
        const auto r = resource ("Torsion_stereo_wav");
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (r.data, (size_t)r.size, false), true));
        ASSERT_NE (reader, nullptr);
        sampleRate = reader->sampleRate;
        bits = (int)reader->bitsPerSample;
        channels = (int)reader->numChannels;
        length = reader->lengthInSamples;
        usesFloat = reader->usesFloatingPointData;
        buffer.setSize ((int)reader->numChannels, (int)reader->lengthInSamples);
        // With both channel flags true, a mono source would fill both buffer channels.
        ASSERT_TRUE (reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true));
    }

    // Seconds for the energy decay curve to fall by 60 dB, fitted between -5 and -35 dB.
    static double rt60 (const float* x, int n)
    {
        // Backward integration: energy[i] holds the energy from sample i to the end, and energy[n]
        // is zero.
        std::vector<double> energy ((size_t)n + 1, 0.0);
        for (int i = n - 1; i >= 0; --i)
            energy[(size_t)i] = energy[(size_t)i + 1] + (double)x[i] * x[i];
        double sumT = 0, sumY = 0, sumTT = 0, sumTY = 0;
        int count = 0;
        for (int i = 0; i < n; ++i)
        {
            // Level relative to the total energy. The 1e-30 keeps log10 finite where the remaining
            // energy reaches zero.
            const double db = 10.0 * std::log10 (energy[(size_t)i] / energy[0] + 1e-30);
            if (db > -5.0 || db < -35.0)
                continue;
            const double t = i / sampleRate;
            sumT += t;
            sumY += db;
            sumTT += t * t;
            sumTY += t * db;
            ++count;
        }
        // The least-squares slope is in dB per second. A slope of -20 dB/s gives an RT60 of 3 s.
        const double slope = (count * sumTY - sumT * sumY) / (count * sumTT - sumT * sumT);
        return -60.0 / slope;
    }

    // Time of the loudest millisecond of one octave band within the first `length` samples.
    static double peakArrival (const float* x, int length, double centre)
    {
        // Two cascaded band-pass biquads (constant peak gain), one octave wide.
        const double w = 2.0 * juce::MathConstants<double>::pi * centre / sampleRate;
        // Q is 1.41. With b1 at zero, the numerator uses only b0 and b2.
        const double alpha = std::sin (w) / (2.0 * 1.41), c = std::cos (w);
        const double b0 = alpha / (1 + alpha), b2 = -alpha / (1 + alpha);
        const double a1 = -2 * c / (1 + alpha), a2 = (1 - alpha) / (1 + alpha);
        // Each stage's state is x[n-1], x[n-2], y[n-1], y[n-2], in that order.
        double s[2][4] = {};
        std::vector<double> energy ((size_t)length);
        for (int i = 0; i < length; ++i)
        {
            double y = x[i];
            for (auto& st : s)
            {
                const double out = b0 * y + b2 * st[1] - a1 * st[2] - a2 * st[3];
                st[1] = st[0];
                st[0] = y;
                st[3] = st[2];
                st[2] = out;
                y = out;
            }
            energy[(size_t)i] = y * y;
        }
        // One millisecond is 48 samples at 48 kHz.
        const int smoothing = (int)(0.001 * sampleRate);
        double sum = 0.0, best = -1.0;
        int bestIndex = 0;
        for (int i = 0; i < length; ++i)
        {
            // A running sum over the last smoothing samples: each new sample adds its energy, and
            // the one falling out of the window subtracts its own.
            sum += energy[(size_t)i] - (i >= smoothing ? energy[(size_t)(i - smoothing)] : 0.0);
            if (sum > best)
            {
                best = sum;
                // The index moves back half a window, so the peak marks the middle of the loudest
                // millisecond.
                bestIndex = i - smoothing / 2;
            }
        }
        return bestIndex / sampleRate;
    }

    // Static, so SetUpTestSuite fills them once for every test in the fixture.
    static inline juce::AudioBuffer<float> buffer;
    static inline double sampleRate = 0;
    static inline int bits = 0, channels = 0;
    static inline juce::int64 length = 0;
    static inline bool usesFloat = true;
};

TEST_F (SpringResponse, IsStereo24BitPcmAt48kHzForSixSeconds)
{
    EXPECT_EQ (sampleRate, 48000.0);
    EXPECT_EQ (bits, 24);
    EXPECT_EQ (channels, 2);
    // 288000 samples at 48 kHz is six seconds.
    EXPECT_EQ (length, 288000);
    EXPECT_FALSE (usesFloat);
}

TEST_F (SpringResponse, SoundsLikeASpringTank)
{
    const int n = buffer.getNumSamples();
    ASSERT_EQ (n, 288000);
    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (1);

    // Energy of each channel and their cross term, summed in double.
    double ll = 0, rr = 0, lr = 0;
    for (int i = 0; i < n; ++i)
    {
        ll += (double)left[i] * left[i];
        rr += (double)right[i] * right[i];
        lr += (double)left[i] * right[i];
    }
    for (double energy : {ll, rr})
        EXPECT_GT (10.0 * std::log10 (energy / n), -40.0) << "both channels well above silence";
    // The normalised correlation must stay under 0.3 in magnitude.
    EXPECT_LT (std::abs (lr / std::sqrt (ll * rr)), 0.3) << "left and right springs decorrelated";

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        const float* x = buffer.getReadPointer (ch);
        const double decay = rt60 (x, n);
        EXPECT_GT (decay, 2.0);
        EXPECT_LT (decay, 4.5);

        // Nothing before the wave reaches the pickup, then the first echo within tens of ms.
        int onset = 0;
        // The onset is the first sample of magnitude 0.01 or more; it must fall between 5 and 40
        // ms.
        while (onset < n && std::abs (x[onset]) < 0.01f)
            ++onset;
        EXPECT_GT (onset / sampleRate, 0.005);
        EXPECT_LT (onset / sampleRate, 0.04);

        // Dispersion: within the first echo the band peaks arrive in rising order of frequency, the
        // highs of the low band several milliseconds after its lows (the "drip" of a spring).
        const int firstEcho = (int)(0.06 * sampleRate);
        const double arrivals[] = {peakArrival (x, firstEcho, 400.0), peakArrival (x, firstEcho, 1000.0),
                                   peakArrival (x, firstEcho, 2000.0), peakArrival (x, firstEcho, 3000.0)};
        for (int band = 1; band < 4; ++band)
            EXPECT_GT (arrivals[band], arrivals[band - 1]);
        EXPECT_GT (arrivals[3] - arrivals[0], 0.005);

        // The tail stays dense: no stretch of 50 ms after the first echo is silent.
        for (int start = onset; start + 2400 < (int)(1.0 * sampleRate); start += 2400)
        {
            float peak = 0.0f;
            for (int i = start; i < start + 2400; ++i)
                peak = std::max (peak, std::abs (x[i]));
            ASSERT_GT (peak, 0.01f) << "at " << start;
        }
    }
}

TEST_F (SpringResponse, RegeneratingGivesTheCommittedBytes)
{
    // The generator must render exactly the committed bytes, so changing either one means changing
    // both.
    const auto regenerated = nacre::resources::SpringImpulseResponse::renderWavFile();
    const auto r = resource ("Torsion_stereo_wav");
    ASSERT_EQ (regenerated.size(), (size_t)r.size);
    EXPECT_EQ (std::memcmp (regenerated.data(), r.data, regenerated.size()), 0);
}
