#pragma once
// Knows whether a stream's output has begun a line that it has not ended yet.

#include <ostream>
#include <streambuf>

/// Put between a stream and its buffer for its lifetime; it passes every character on and
/// remembers whether the last one ended a line, so that a failure printed on another stream
/// begins a line of its own. Bound to the stream's thread.
class LineEndTracker : public std::streambuf {
public:
    explicit LineEndTracker(std::ostream& stream) : stream_(stream), target_(stream.rdbuf()) { stream.rdbuf(this); }
    ~LineEndTracker() override { stream_.rdbuf(target_); }
    LineEndTracker(const LineEndTracker&) = delete;
    LineEndTracker& operator=(const LineEndTracker&) = delete;

    /// Ends the line that the stream has begun, if any, and flushes it.
    void endOpenLine()
    {
        if (lineOpen_)
            stream_ << '\n';
        stream_.flush();
    }

protected:
    int_type overflow(int_type character) override
    {
        if (traits_type::eq_int_type(character, traits_type::eof()))
            return traits_type::not_eof(character);
        lineOpen_ = traits_type::to_char_type(character) != '\n';
        return target_->sputc(traits_type::to_char_type(character));
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        if (count > 0)
            lineOpen_ = text[count - 1] != '\n';
        return target_->sputn(text, count);
    }

    int sync() override { return target_->pubsync(); }

private:
    std::ostream& stream_;
    std::streambuf* target_;
    bool lineOpen_ = false;
};
