#include "camera/ConnectionStrategy.h"

#include "features/XAVException.h"

#include <iterator>
#include <utility>

std::weak_ptr<Camera> NoConnection::camera(std::uint64_t) const { throw XAVException("No camera connections."); }

ConnectedConnection::ConnectedConnection(std::shared_ptr<Camera> camera) : camera_(std::move(camera)) { }

ConnectedConnection::~ConnectedConnection()
{
    // Nobody is left to hear of a failed disconnect; the camera still releases its handle.
    try {
        release();
    } catch (...) {
    }
}

std::weak_ptr<Camera> ConnectedConnection::camera(std::uint64_t index) const
{
    if (index != 0)
        throw XAVException("Invalid camera index.");
    return camera_;
}

void ConnectedConnection::release()
{
    // Taken out first: the camera goes when this returns or raises.
    const std::shared_ptr<Camera> camera = std::move(camera_);
    if (camera)
        camera->disconnect();
}

void DetectedConnection::append(std::vector<std::shared_ptr<Camera>>& cameras)
{
    cameras_.insert(cameras_.end(), std::make_move_iterator(cameras.begin()), std::make_move_iterator(cameras.end()));
    cameras.clear();
}

void DetectedConnection::add(std::shared_ptr<Camera> camera) { cameras_.push_back(std::move(camera)); }

std::weak_ptr<Camera> DetectedConnection::camera(std::uint64_t index) const { return cameras_.at(index); }
