#pragma once

#include <thread>

namespace bf {

// Loads the system's font configuration (fontconfig's, which parses every
// configuration file and maps every font cache) on a thread of its own, made
// before the application, so that the toolkit's own start-up (its platform
// plugin, the display connection) goes on meanwhile. The toolkit loads the
// configuration at the first text it measures, or finds it loaded: wait()
// before the first font is asked for (the window made, a batch's font
// resolved), so that it is not loaded twice at once.
class FontConfigLoad
{
public:
    FontConfigLoad();
    ~FontConfigLoad();
    FontConfigLoad(const FontConfigLoad &) = delete;
    FontConfigLoad &operator=(const FontConfigLoad &) = delete;

    // Returns once the configuration is loaded (or its load has failed).
    void wait();

private:
    std::thread mThread;
};

} // namespace bf
