#include "Commands.h"
#include "HostAdapter.h"

#include <iostream>
#include <stdexcept>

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
    // Even a board without its applet gives a channel, a failed one: none at all means no board.
    if (index == 0)
        throw std::runtime_error("no channels: the adapter found no frame grabber. Check its runtime root (found "
                                 "from the adapter's own path, else QUORDIR5_64 or QUORDIR5) and the inventory "
                                 "(FK5SIM_INVENTORY, else etc/inventory.json of the root)");
    return 0;
}
