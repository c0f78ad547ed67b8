// Sunset to night: the boat coming home, the island at dusk, the lighthouse
// at twilight, the moonrise, the beam in the dark and the end.
#include "tools/pictures/pictures.h"
#include "tools/pictures/scene_kit.h"

namespace pictures {

namespace {

// Builds the closing scenes of the show and picks one of them by index. Each builder starts from
// kit_scene, adds solids with the kit helpers, and then sets camera, terrain, sky and exposure on
// its local Scene. The night scenes call kit_night straight after kit_scene, so the values they
// set later win over whatever the kit wrote. The Scene is copied into def.scene last, so a change
// made to s after that line would not reach the picture.
const Vec3 kMoonWhite{0.92, 0.94, 1.0};
const Vec3 kPaleBlue{0.55, 0.65, 0.95};
const Vec3 kNight{0.02, 0.02, 0.08};

PictureDef boat_sunset() {
  PictureDef def;
  Scene s = kit_scene(0, 0, 2.2, -11);
  kit_boat(s, 0, 0, 90, 1.0);
  s.eye = {0, 2.5, -30};
  s.target = {0, 5, 0};
  s.fov_deg = 40;
  s.sky.cloud_cover = 0.5;
  s.sky.cloud_seed = 41;
  def.scene = s;
  return def;
}

PictureDef island_dusk() {
  PictureDef def;
  Scene s = kit_scene(0, 0, 1.0, 14);
  s.terrain.enabled = true;
  s.terrain.centre = {-260, 0, 0};
  s.terrain.peak = 150;
  s.exposure = 0.85;
  s.eye = {0, 10, -1000};
  s.target = {0, 40, 0};
  s.fov_deg = 40;
  s.sky.cloud_cover = 0.6;
  s.sky.cloud_seed = 42;
  def.scene = s;
  return def;
}

PictureDef lighthouse_twilight() {
  PictureDef def;
  Scene s = kit_scene(0, 0, -3.5, 330);
  s.terrain.enabled = true;
  s.terrain.centre = {-250, 0, 200};
  s.terrain.peak = 90;
  kit_lighthouse(s, {20, 4, 40}, 24, true);
  kit_rock(s, {20, 0, 40}, {14, 6, 12}, 7);
  s.eye = {0, 6, -90};
  s.target = {15, 18, 40};
  s.fov_deg = 46;
  s.sky.cloud_cover = 0.35;
  s.sky.cloud_seed = 43;
  def.scene = s;
  return def;
}

PictureDef moonrise() {
  PictureDef def;
  Scene s = kit_scene(0, 0, -9, 180);
  kit_night(s, 4, 10, 1.4);
  s.sky.stars = 0.6;
  s.sky.cloud_cover = 0.3;
  s.sky.cloud_seed = 44;
  kit_boat(s, 9, 95, 90, 1.0);
  s.eye = {0, 3, 0};
  // Adding the eye position back makes the view direction exactly elevation 6, azimuth 10. If the
  // eye moves, the added vector must move with it.
  s.target = direction_from(6, 10) * 100 + Vec3{0, 3, 0};
  s.fov_deg = 36;
  s.exposure = 1.6;
  def.scene = s;
  return def;
}

PictureDef lighthouse_night() {
  PictureDef def;
  Scene s = kit_scene(0, 0, -16, 180);
  kit_night(s, 30, 210, 1.0);
  kit_lighthouse(s, {0, 6, 0}, 24, true);
  kit_rock(s, {0, -2.5, 0}, {10, 9, 9}, 8);
  // A non-zero beam_dir makes add_glows draw a beam, and its maths needs the direction at unit
  // length. The two beams point opposite ways across the ground but both dip slightly. With radius
  // 1.0 and spread 0.06, a beam is 4 wide after 50 metres and a quarter as bright along its
  // middle.
  s.glows.push_back({{0, 31.8, 0}, {2.0, 1.6, 0.9}, 1.0, normalize(Vec3{-1, -0.03, -0.35}), 0.06});
  s.glows.push_back({{0, 31.8, 0}, {0.9, 0.7, 0.4}, 1.0, normalize(Vec3{1, -0.03, 0.35}), 0.06});
  s.eye = {8, 9, -58};
  s.target = {0, 20, 0};
  s.fov_deg = 46;
  s.sky.cloud_cover = 0.2;
  s.exposure = 1.05;
  def.scene = s;
  return def;
}

PictureDef the_end() {
  PictureDef def;
  Scene s = kit_scene(320, 200, -18, 0);
  kit_night(s, 24, -28, 1.2);
  // Besides drawing the band, this raises the share of sky cells that hold a star from 0.007 to
  // 0.019.
  s.sky.milky_way = 1;
  s.sky.cloud_cover = 0.15;
  s.terrain.enabled = true;
  s.terrain.centre = {420, 0, 700};
  s.terrain.peak = 140;
  kit_lighthouse(s, {48, 3, 70}, 20, true);
  kit_rock(s, {48, -1.5, 70}, {9, 5.5, 8}, 9);
  s.glows.push_back({{48, 26.6, 70}, {1.6, 1.25, 0.7}, 0.9, normalize(Vec3{-1, -0.02, -0.15}), 0.05});
  s.eye = {0, 6, -260};
  s.target = {10, 60, 200};
  s.fov_deg = 52;
  s.exposure = 1.3;
  def.scene = s;
  def.texts = {{44, 5, "THE END", kMoonWhite, kPaleBlue, kNight},
               {88, 2, "GOOD NIGHT", kMoonWhite, kPaleBlue, kNight}};
  return def;
}

}  // namespace

// Any index outside 13 to 17 gives the end picture, so the caller must choose between this and
// picture_morning first.
PictureDef picture_evening(int index) {
  switch (index) {
    case 13: return boat_sunset();
    case 14: return island_dusk();
    case 15: return lighthouse_twilight();
    case 16: return moonrise();
    case 17: return lighthouse_night();
    default: return the_end();
  }
}

}  // namespace pictures
