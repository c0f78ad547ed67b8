// From a scene description to the finished 256-colour picture.
#include "tools/pictures/pictures.h"

#include "tools/pictures/font.h"
#include "tools/pictures/render.h"

namespace pictures {

PictureDef picture_define(int index) {
  PictureDef def = index <= 5 ? picture_morning(index)
                              : (index <= 12 ? picture_afternoon(index) : picture_evening(index));
  const PictureSize size = kPictureSizes[static_cast<size_t>(index)];
  def.scene.width = size.width;
  def.scene.height = size.height;
  return def;
}

IndexedImage picture_make(int index) {
  const PictureDef def = picture_define(index);
  RgbImage image = render_scene(def.scene);
  // Black first: the screen around a picture shows palette entry 0.
  std::vector<Vec3> fixed{{0, 0, 0}};
  for (const PictureText& t : def.texts) {
    const int x = (image.width - font_text_width(t.text, t.scale)) / 2;
    font_draw(image, x, t.y, t.scale, t.text, t.top, t.bottom, t.outline);
    fixed.push_back(t.top);
    fixed.push_back(t.bottom);
    fixed.push_back(t.outline);
  }
  return quantise_image(image, fixed, def.dither);
}

}  // namespace pictures
