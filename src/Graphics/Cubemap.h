#pragma once
// A cube-map texture read from six image files, one per array layer, and
// its one instance, the sky ("assets/cubemaps/sky/").
#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace Vk {
class Image;
class ImageView;
}  // namespace Vk

class Cubemap {
public:
    // The face files in layer order.
    static constexpr const char* faceNames[6] = {"right.jpg", "left.jpg", "top.jpg",
                                                 "bottom.jpg", "front.jpg", "back.jpg"};

    explicit Cubemap(std::string name);

    // The loading task: decodes the six faces, creates the cube image and
    // records the upload; a job of a later frame submits it, waits for it
    // and adds 1 to `progress`. A face that cannot be read, or whose size is
    // not square or not the first face's, ends the program with its path.
    void load(std::atomic<unsigned>& progress);
    Vk::ImageView& imageView() const { return *m_view; }
    bool isLoaded() const { return m_view != nullptr; }
    void release();

    // Why a face of this size cannot join a cube whose first face is
    // `firstSize` texels square (none for the first face: pass 0); nullopt
    // when it fits.
    static std::optional<std::string> faceSizeError(const std::string& path, int width, int height, int firstSize);
    // The path of one face of a named cube map.
    static std::string facePath(const std::string& name, int face);

    static Cubemap sky;

    const std::string name;

private:
    std::shared_ptr<Vk::Image> m_image;
    std::shared_ptr<Vk::ImageView> m_view;
};
