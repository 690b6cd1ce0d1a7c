/*
 * Builds a device's panning table, in which a row holds the speaker gains for one horizontal
 * direction. ALu_InitPanning starts from the format's built-in speaker angles, lets the configured
 * layout change them, and fills the rows by panning between the two speakers around each
 * direction. The mixer later turns a source's direction into a row with aluCart2LUTpos, so that
 * function and RowDirection must stay inverses of each other.
 */
#include "audio/al/alu_panning.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "audio/al/al_config.h"
#include "foundation/text/console.h"
#include "platform/audio_device/al_enums.h"

namespace {

constexpr float kPi = 3.1415927F;
constexpr float kHalfPi = 1.5707964F;
constexpr float kTwoPi = 6.2831855F;

float Radians(float degrees) { return degrees * kPi / 180.0F; }

// Angles run clockwise from straight ahead, with the right positive. The speakers and degrees
// arrays are parallel and ascend over the first `angled` entries; LFE has no direction, so it
// comes after them.
struct Layout {
    int32_t channels;
    int32_t angled; // speakers that build the table
    ALSpeaker speakers[8];
    float degrees[8];
    // The order of channels in the output, which differs from the order by angle.
    ALSpeaker outputOrder[8];
};

// Null for formats without a layout (mono is handled apart).
const Layout* LayoutOf(int32_t format) {
    static const Layout kStereo{2, 2, {FRONT_LEFT, FRONT_RIGHT}, {-90, 90}, {FRONT_LEFT, FRONT_RIGHT}};
    static const Layout kQuad{4,
                              4,
                              {BACK_LEFT, FRONT_LEFT, FRONT_RIGHT, BACK_RIGHT},
                              {-135, -45, 45, 135},
                              {FRONT_LEFT, FRONT_RIGHT, BACK_LEFT, BACK_RIGHT}};
    static const Layout k51{6,
                            5,
                            {BACK_LEFT, FRONT_LEFT, FRONT_CENTER, FRONT_RIGHT, BACK_RIGHT, LFE},
                            {-110, -30, 0, 30, 110, 0},
                            {FRONT_LEFT, FRONT_RIGHT, FRONT_CENTER, LFE, BACK_LEFT, BACK_RIGHT}};
    static const Layout k61{7,
                            6,
                            {SIDE_LEFT, FRONT_LEFT, FRONT_CENTER, FRONT_RIGHT, SIDE_RIGHT, BACK_CENTER, LFE},
                            {-90, -30, 0, 30, 90, 180, 0},
                            {FRONT_LEFT, FRONT_RIGHT, FRONT_CENTER, LFE, SIDE_LEFT, SIDE_RIGHT, BACK_CENTER}};
    static const Layout k71{
        8,
        7,
        {BACK_LEFT, SIDE_LEFT, FRONT_LEFT, FRONT_CENTER, FRONT_RIGHT, SIDE_RIGHT, BACK_RIGHT, LFE},
        {-150, -90, -30, 0, 30, 90, 150, 0},
        {FRONT_LEFT, FRONT_RIGHT, FRONT_CENTER, LFE, SIDE_LEFT, SIDE_RIGHT, BACK_LEFT, BACK_RIGHT}};
    switch (format) {
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_STEREO_FLOAT32: return &kStereo;
    case AL_FORMAT_QUAD8:
    case AL_FORMAT_QUAD16:
    case AL_FORMAT_QUAD32: return &kQuad;
    case AL_FORMAT_51CHN8:
    case AL_FORMAT_51CHN16:
    case AL_FORMAT_51CHN32: return &k51;
    case AL_FORMAT_61CHN8:
    case AL_FORMAT_61CHN16:
    case AL_FORMAT_61CHN32: return &k61;
    case AL_FORMAT_71CHN8:
    case AL_FORMAT_71CHN16:
    case AL_FORMAT_71CHN32: return &k71;
    default: return nullptr;
    }
}

bool IsMono(int32_t format) {
    return format == AL_FORMAT_MONO8 || format == AL_FORMAT_MONO16 || format == AL_FORMAT_MONO_FLOAT32;
}

// The angle of row j in radians, from -pi up to but not including pi. Row 0 is ahead, 64 is 45
// degrees right, 128 is right, 256 is behind and 384 is left. The divisor never reaches 0, since
// each quarter ends one row before it would.
float RowDirection(int32_t j) {
    const auto f = [](int32_t n, int32_t d) { return std::atan(static_cast<float>(n) / static_cast<float>(d)); };
    if (j < 128) return f(j, 128 - j);
    if (j < 256) return f(j - 128, 256 - j) + kHalfPi;
    if (j < 384) return f(j - 256, 384 - j) - kPi;
    return f(j - 384, 512 - j) - kHalfPi;
}

struct SpeakerName {
    const char* shortName;
    const char* longName;
    int32_t speaker;
};
// LFE has no name here, so a configured layout cannot give it an angle.
constexpr SpeakerName kSpeakerNames[] = {
    {"fl", "front-left", FRONT_LEFT},   {"fr", "front-right", FRONT_RIGHT}, {"fc", "front-center", FRONT_CENTER},
    {"bl", "back-left", BACK_LEFT},     {"br", "back-right", BACK_RIGHT},   {"bc", "back-center", BACK_CENTER},
    {"sl", "side-left", SIDE_LEFT},     {"sr", "side-right", SIDE_RIGHT},
};

// The match is exact and case-sensitive; -1 marks an unknown name.
int32_t SpeakerByName(const char* name) {
    for (const SpeakerName& row : kSpeakerNames)
        if (std::strcmp(name, row.shortName) == 0 || std::strcmp(name, row.longName) == 0) return row.speaker;
    return -1;
}

} // namespace

// Here re points ahead and im to the right. Using |im| / (|re| + |im|) avoids a trigonometric
// call: (1, 1) gives row 64, (-1, 1) gives 256 - 64 = 192 and (-1, -1) gives 512 - 192 = 320. Two
// zeros give row 0, straight ahead.
int32_t aluCart2LUTpos(float re, float im) {
    const float sum = std::fabs(re) + std::fabs(im);
    int32_t position = 0;
    if (sum > 0.0F) position = static_cast<int32_t>(static_cast<double>(128.0F * std::fabs(im) / sum) + 0.5);
    if (re < 0.0F) position = 256 - position;
    if (im < 0.0F) position = 512 - position;
    // A direction a hair left of ahead rounds to 0 and is mirrored to 512, one past the table,
    // which the modulo brings back to row 0.
    return position % 512;
}

// Reads entries such as "fl=-30, fr=30", in whole degrees, and replaces the angles of the named
// speakers in place, stored in radians. Bad entries are passed over and the others still apply.
void ALu_ParseSpeakerLayout(const char* key, float* angles, int32_t* speakers, int32_t count) {
    const char* configured = ALConfig_GetString(nullptr, key, "");
    char text[256];
    // strncpy adds no terminator when it fills its limit, hence the explicit one below. Text
    // beyond 255 characters is ignored.
    std::strncpy(text, configured != nullptr ? configured : "", 255);
    text[255] = '\0';
    // Empty text returns before the sort, leaving both arrays as they were passed in.
    if (text[0] == '\0') return;
    char* entry = text;
    while (entry != nullptr && *entry != '\0') {
        // The local copy is cut at the comma, and the spaces and commas after it are skipped, so
        // empty entries vanish.
        char* comma = std::strchr(entry, ',');
        if (comma != nullptr) {
            *comma = '\0';
            ++comma;
            while (*comma != '\0' && (std::isspace(static_cast<unsigned char>(*comma)) || *comma == ',')) ++comma;
        }
        char* equals = std::strchr(entry, '=');
        // An entry without an equals sign, or with nothing before it, is skipped without a
        // message.
        if (equals != nullptr && equals != entry) {
            // Trims spaces before the equals sign, so "fl =-30" still finds "fl".
            char* nameEnd = equals;
            while (nameEnd > entry && std::isspace(static_cast<unsigned char>(nameEnd[-1]))) --nameEnd;
            *nameEnd = '\0';
            const int32_t speaker = SpeakerByName(entry);
            if (speaker < 0) {
                OutputConsole->Output("Unknown speaker for %s: \"%s\"\n", key, entry);
            } else {
                const long angle = std::strtol(equals + 1, nullptr, 10); // strtol skips leading space
                for (int32_t i = 0; i < count; ++i) {
                    // A known speaker that this layout lacks matches nothing here and is ignored
                    // silently.
                    if (speakers[i] != speaker) continue;
                    if (angle < -180 || angle > 180)
                        OutputConsole->Output("Invalid angle for speaker \"%s\": %ld\n", entry, angle);
                    else
                        angles[i] = static_cast<float>(angle) * kPi / 180.0F;
                    break;
                }
            }
        }
        entry = comma;
    }
    // A selection sort restores ascending angles, which the search for neighbouring speakers
    // depends on. Angles and speakers are swapped together so the pairs stay matched.
    for (int32_t i = 0; i < count; ++i) {
        int32_t lowest = i;
        for (int32_t k = i + 1; k < count; ++k)
            if (angles[k] < angles[lowest]) lowest = k;
        if (lowest == i) continue;
        std::swap(angles[i], angles[lowest]);
        std::swap(speakers[i], speakers[lowest]);
    }
}

// Needs device->Format set beforehand and must run before CalcSourceParams uses the table, the
// channel count or the channel map.
void ALu_InitPanning(ALCdevice_struct* device) {
    float* table = device->PanningLUT;
    if (IsMono(device->Format)) {
        device->NumChan = 1;
        device->Speaker2Chan[0] = FRONT_CENTER;
        std::memset(table, 0, sizeof device->PanningLUT);
        // With one speaker the direction does not matter, so it has full gain in all rows.
        for (int32_t j = 0; j < AL_PANNING_ROWS; ++j) table[j * AL_MAX_CHANNELS + FRONT_CENTER] = 1.0F;
        return;
    }
    const Layout* layout = LayoutOf(device->Format);
    if (layout == nullptr) {
        std::memset(table, 0, sizeof device->PanningLUT);
        return;
    }
    // The built-in layouts are shared constants, so the configured angles are applied to copies.
    float angles[8];
    int32_t speakers[8];
    for (int32_t i = 0; i < layout->channels; ++i) {
        angles[i] = Radians(layout->degrees[i]);
        speakers[i] = layout->speakers[i];
    }
    ALu_ParseSpeakerLayout("layout", angles, speakers, layout->channels);
    const int32_t n = layout->angled;
    for (int32_t j = 0; j < AL_PANNING_ROWS; ++j) {
        float* row = table + j * AL_MAX_CHANNELS;
        std::memset(row, 0, sizeof(float) * AL_MAX_CHANNELS);
        const float direction = RowDirection(j);
        bool placed = false;
        for (int32_t i = 0; i < n - 1; ++i) {
            // The interval is half-open, so a direction exactly on a speaker belongs to the pair
            // that starts there and gives that speaker gain 1.
            if (!(angles[i] <= direction && direction < angles[i + 1])) continue;
            // Maps the gap between two speakers onto a quarter turn, so the squared gains sum to 1
            // and loudness stays even. In stereo, straight ahead lies halfway from -90 to 90, and
            // both sides get 0.707.
            const float t = (direction - angles[i]) * kHalfPi / (angles[i + 1] - angles[i]);
            row[speakers[i]] = std::cos(t);
            row[speakers[i + 1]] = std::sin(t);
            placed = true;
            break;
        }
        if (placed) continue;
        // The remaining directions lie in the gap from the last speaker round the back to the
        // first. In quad, -180 becomes 180, which is halfway from 135 to 225, so both back
        // speakers get 0.707.
        const float wrapped = direction < angles[0] ? direction + kTwoPi : direction;
        const float t = (wrapped - angles[n - 1]) * kHalfPi / (angles[0] + kTwoPi - angles[n - 1]);
        row[speakers[n - 1]] = std::cos(t);
        row[speakers[0]] = std::sin(t);
    }
    device->NumChan = layout->channels;
    // Lets the mixer go from an output channel to its speaker's column in the table.
    for (int32_t c = 0; c < layout->channels; ++c) device->Speaker2Chan[c] = layout->outputOrder[c];
}
