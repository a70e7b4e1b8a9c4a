#pragma once
// Where a test keeps the files it writes: the build tree's directory of its test program
// (QT_TEST_OUTPUT_DIR, given by qt_add_test), so that no other build, run or user shares them.

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace test_support {

/// `<kind>-<suite>-<test><extension>` of the running test in the output directory, which is made
/// when missing. Characters other than letters, digits and '-' become '_': a parameterised
/// test's names hold '/'.
inline std::filesystem::path testFilePath(const std::string& kind, const std::string& extension)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr)
        throw std::logic_error("a test file is named after the running test: no test runs");
    std::string name = kind + "-" + test->test_suite_name() + "-" + test->name();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
            c = '_';
    const std::filesystem::path directory(QT_TEST_OUTPUT_DIR);
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        throw std::runtime_error(
            "cannot make the test output directory " + directory.string() + ": " + error.message());
    return directory / (name + extension);
}

/// The whole text of the file at `path`; std::runtime_error when it cannot be read.
inline std::string fileText(const std::filesystem::path& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace test_support
