// Dawn to noon: the title, the lighthouse, a sea stack, a boat setting out,
// the misty valley and the island at midday.
#include "tools/pictures/pictures.h"
#include "tools/pictures/scene_kit.h"

namespace pictures {

namespace {

// Builds the opening scenes of the show and picks one of them by index. Each builder takes a Scene
// from kit_scene, overrides terrain, camera, sky and air on that local copy, and stores it in
// def.scene at the end. Fields that a builder leaves alone keep what kit_scene gave them.
const Vec3 kGold{1.0, 0.86, 0.45};
const Vec3 kAmber{0.93, 0.45, 0.12};
const Vec3 kInk{0.08, 0.04, 0.06};

PictureDef title() {
  PictureDef def;
  Scene s = kit_scene(320, 200, 2.2, 20);
  s.terrain.enabled = true;
  s.terrain.centre = {-420, 0, 150};
  s.terrain.peak = 150;
  kit_lighthouse(s, {70, 3, -300}, 22, false);
  kit_rock(s, {70, -1, -300}, {12, 5, 10}, 3);
  s.eye = {0, 4, -900};
  // Looking up 56 metres over 900 tilts the view about 3.6 degrees, which drops the horizon below
  // the middle of the frame.
  s.target = {0, 60, 0};
  s.fov_deg = 48;
  s.sky.cloud_cover = 0.45;
  s.sky.cloud_seed = 3;
  s.exposure = 0.9;
  def.scene = s;
  def.texts = {{14, 5, "ONE DAY", kGold, kAmber, kInk},
               {56, 3, "ON THE ISLAND", kGold, kAmber, kInk},
               {186, 1, "A PICTURE SHOW IN NINETEEN SCENES", {1, 0.95, 0.85}, {0.95, 0.8, 0.6}, kInk}};
  return def;
}

PictureDef lighthouse_dawn() {
  PictureDef def;
  Scene s = kit_scene(0, 0, 3, 60);
  kit_lighthouse(s, {0, 6, 0}, 24, false);
  kit_rock(s, {0, -0.5, 0}, {9, 7.5, 8}, 1);
  kit_rock(s, {7, 0, -6}, {5, 3, 4}, 2);
  s.eye = {0, 8, -52};
  s.target = {0, 17, 0};
  s.fov_deg = 44;
  s.sky.cloud_cover = 0.5;
  s.sky.cloud_seed = 11;
  def.scene = s;
  return def;
}

PictureDef sea_stack() {
  PictureDef def;
  Scene s = kit_scene(0, 0, 8, 70);
  // The heights 14, 31 and 34 are set by hand to pile up, so raising the lowest rock means raising
  // the upper rock and the tree too.
  kit_rock(s, {0, 14, 0}, {5, 18, 5}, 3);
  kit_rock(s, {-1, 31, 0}, {3.8, 4, 3.6}, 4);
  kit_tree(s, {-0.5, 34, 0}, 6);
  kit_rock(s, {-9, 0, 6}, {3, 4, 3}, 5);
  s.eye = {0, 10, -48};
  s.target = {0, 22, 0};
  s.fov_deg = 50;
  s.sky.cloud_cover = 0.35;
  s.sky.cloud_seed = 12;
  def.scene = s;
  return def;
}

PictureDef boat_morning() {
  PictureDef def;
  Scene s = kit_scene(0, 0, 14, 120);
  s.terrain.enabled = true;
  s.terrain.centre = {0, 0, 900};
  kit_boat(s, 0, 0, 90, 1.0);
  s.eye = {-4, 3, -22};
  s.target = {0, 4.5, 0};
  s.fov_deg = 42;
  s.sky.cloud_cover = 0.3;
  s.sky.cloud_seed = 13;
  def.scene = s;
  return def;
}

PictureDef valley_mist() {
  PictureDef def;
  Scene s = kit_scene(0, 0, 6, 74);
  s.terrain.enabled = true;
  s.terrain.peak = 95;
  s.terrain.radius = 700;
  s.terrain.feature = 320;
  s.terrain.seed = 11;
  // With the island centred on the origin, the eye is about 505 metres out, inside the 700 metre
  // radius. The ground there must stay below 70, so check this after changing peak, feature or
  // seed.
  s.eye = {-280, 70, -420};
  s.target = {200, 10, 0};
  s.fov_deg = 46;
  s.fog_per_m = 0.0002;
  // Mist thins by e every 10 metres. At the eye's height of 70 it is about 0.00002 per metre, far
  // below the general haze of 0.0002, so it is only dense low in the valley.
  s.mist_per_m = 0.02;
  s.mist_height_m = 10;
  s.exposure = 0.65;
  s.sky.cloud_cover = 0.35;
  s.sky.cloud_seed = 14;
  def.scene = s;
  return def;
}

PictureDef island_noon() {
  PictureDef def;
  Scene s = kit_scene(320, 200, 58, 160);
  s.terrain.enabled = true;
  s.terrain.peak = 170;
  s.terrain.radius = 520;
  s.eye = {120, 14, -980};
  s.target = {0, 70, 0};
  s.fov_deg = 44;
  s.sky.cloud_cover = 0.5;
  s.sky.cloud_seed = 21;
  kit_boat(s, 60, -860, 90, 1.2);
  def.scene = s;
  return def;
}

}  // namespace

// Any index outside 0 to 4, negative ones included, gives the island at noon.
PictureDef picture_morning(int index) {
  switch (index) {
    case 0: return title();
    case 1: return lighthouse_dawn();
    case 2: return sea_stack();
    case 3: return boat_morning();
    case 4: return valley_mist();
    default: return island_noon();
  }
}

}  // namespace pictures
