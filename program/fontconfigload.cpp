#include "program/fontconfigload.h"

#include <fontconfig/fontconfig.h>
#include <system_error>

namespace bf {

FontConfigLoad::FontConfigLoad()
{
    // Without a thread the toolkit loads the configuration itself, as ever.
    try {
        mThread = std::thread([] { FcInit(); });
    } catch (const std::system_error &) {
    }
}

FontConfigLoad::~FontConfigLoad()
{
    wait();
}

void FontConfigLoad::wait()
{
    if (mThread.joinable())
        mThread.join();
}

} // namespace bf
