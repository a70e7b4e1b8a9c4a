#include "Commands.h"
#include "HostAdapter.h"

#include <iostream>

int listChannels(HostAdapter& adapter)
{
    // Every channel stays open until the list is complete: releasing the last open handle would
    // tear the adapter's channels down and build them anew for the next index.
    std::uint32_t index = 0;
    for (std::unique_ptr<HostChannel> channel = adapter.openIfPresent(index); channel != nullptr;
         channel = adapter.openIfPresent(++index)) {
        std::cout << index << ": " << channel->name() << (channel->isFailed() ? " [failed]" : "") << '\n'
                  << "   board: " << channel->boardText() << '\n'
                  << "   size:  " << channel->width() << " x " << channel->height() << '\n';
    }
    if (index == 0)
        std::cout << "no channels\n";
    return 0;
}
