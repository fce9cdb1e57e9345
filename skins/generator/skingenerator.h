// Writes every picture of the picture table below one folder: the program's folder at build time.
#pragma once

#include <QImage>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace skins {

struct Picture;

class SkinGenerator
{
public:
    explicit SkinGenerator(std::filesystem::path folder);

    // Writes all files; false when any could not be drawn or written (each failure is listed in
    // errors()).
    bool run();
    const std::vector<std::string> &errors() const { return m_errors; }
    int written() const { return m_written; }

private:
    QImage draw(const Picture &picture, int theme);
    const QImage &ground(int theme, int overlay);
    void save(const QImage &image, const std::string &name);

    std::filesystem::path m_folder;
    std::map<std::pair<int, int>, QImage> m_grounds;
    std::vector<std::string> m_errors;
    int m_written = 0;
};

} // namespace skins
