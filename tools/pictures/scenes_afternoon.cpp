// Afternoon: the old tower, a cairn, the windmill, palms, the lone tree,
// a standing stone and a mirror ball on the beach.
#include <cmath>

#include "tools/pictures/pictures.h"
#include "tools/pictures/scene_kit.h"

namespace pictures {

namespace {

PictureDef tower() {
  PictureDef def;
  // Width and height are 0 here and in the other builders below because picture_define fills in
  // the real size; a scene must not be rendered before that.
  Scene s = kit_scene(0, 0, 45, 220);
  const int stone = kit_material(s, {{0.58, 0.52, 0.44}, {0.3, 0.28, 0.25}, Pattern::kBricks, 0.8, 0, 0.05, {}});
  const int dark = kit_material(s, {{0.02, 0.02, 0.02}, {}, Pattern::kPlain, 1, 0, 0, {}});
  // The mound reaches up to about 6.5, which hides the foot of the tower at height 5.
  kit_rock(s, {0, 0, 0}, {12, 6.5, 12}, 6);
  kit_add(s, {ShapeKind::kColumn, {0, 5, 0}, {0, 26, 0}, {}, 4.5, 4.0}, stone);
  // Eight blocks, 45 degrees apart, form the battlements. The column ends at 5 + 26 = 31, and the
  // block centres lie 0.8 above that.
  for (int i = 0; i < 8; ++i) {
    const double a = i * 3.14159265358979 / 4;
    kit_add(s, {ShapeKind::kBox, {4.3 * std::sin(a), 31.8, 4.3 * std::cos(a)}, {0.8, 0.8, 0.8}, {}, 0.05}, stone);
  }
  // The windows sit on the -z side because the camera stands at z = -45.
  kit_add(s, {ShapeKind::kBox, {0, 22, -4.1}, {0.5, 1.0, 0.6}, {}, 0.1}, dark);
  kit_add(s, {ShapeKind::kBox, {0, 14, -4.3}, {0.45, 0.9, 0.6}, {}, 0.1}, dark);
  s.eye = {2, 10, -45};
  s.target = {0, 18, 0};
  s.fov_deg = 52;
  s.sky.cloud_cover = 0.45;
  s.sky.cloud_seed = 31;
  s.exposure = 0.62;
  def.scene = s;
  return def;
}

PictureDef cairn() {
  PictureDef def;
  Scene s = kit_scene(0, 0, 40, 250);
  // Heights and radii are paired by index, from the widest stone at the bottom to the smallest at
  // the top.
  const double ys[] = {0.45, 1.25, 1.95, 2.55, 3.05, 3.45, 3.8};
  const double rs[] = {0.9, 0.75, 0.62, 0.52, 0.42, 0.34, 0.26};
  // The x offset cycles through -0.05, 0 and 0.05, and z alternates between 0 and 0.03, so the
  // pile looks hand-stacked. Separate seeds vary the pattern scale from stone to stone.
  for (int i = 0; i < 7; ++i)
    kit_rock(s, {0.05 * ((i * 7) % 3 - 1), ys[i], 0.03 * (i % 2)}, {rs[i], rs[i] * 0.5, rs[i] * 0.9}, static_cast<uint32_t>(10 + i));
  // The top of the ground rock lies near -1.5 + 1.9 = 0.4, so the lowest stone, centred at 0.45,
  // rests partly sunk in it.
  kit_rock(s, {0, -1.5, 0}, {6, 1.9, 6}, 20);
  s.eye = {0, 1.8, -6.5};
  s.target = {0, 2.2, 0};
  s.fov_deg = 42;
  s.sky.cloud_cover = 0.55;
  s.sky.cloud_seed = 32;
  def.scene = s;
  return def;
}

PictureDef windmill() {
  PictureDef def;
  Scene s = kit_scene(0, 0, 35, 200);
  const int wall = kit_material(s, {{0.82, 0.79, 0.72}, {}, Pattern::kPlain, 1, 0, 0.05, {}});
  const int cloth = kit_material(s, {{0.78, 0.72, 0.6}, {}, Pattern::kPlain, 1, 0, 0.05, {}});
  const int cap = kit_material(s, {{0.25, 0.1, 0.06}, {}, Pattern::kPlain, 1, 0, 0.2, {}});
  const int wood = kit_material(s, {{0.32, 0.22, 0.13}, {}, Pattern::kPlain, 1, 0, 0, {}});
  const int grass = kit_material(s, {{0.15, 0.28, 0.08}, {0.27, 0.37, 0.12}, Pattern::kLeaves, 1.2, 0, 0, {}});
  // The hill's top is at -27 + 30 = 3 and it is still about 2.8 high at the tower, so the tower's
  // foot at -1 is well buried.
  kit_add(s, {ShapeKind::kEllipsoid, {0, -27, 10}, {90, 30, 90}, {}}, grass);
  kit_add(s, {ShapeKind::kColumn, {0, -1, 0}, {0, 15, 0}, {}, 3.4, 2.5}, wall);
  kit_add(s, {ShapeKind::kCapsule, {0, 14, 0}, {0, 16.5, 0}, {}, 2.8, 0.3}, cap);
  kit_add(s, {ShapeKind::kBox, {0, 1.5, -3.3}, {0.7, 1.5, 0.2}, {}, 0.05}, cap);
  kit_add(s, {ShapeKind::kBox, {0, 8, -2.9}, {0.45, 0.6, 0.2}, {}, 0.05}, cap);
  // The hub lies in front of the tower on the camera's side. Arms and cloth share its z, so the
  // four sails lie in one flat plane.
  const Vec3 hub{0, 14.2, -3.0};
  for (int i = 0; i < 4; ++i) {
    // The arms are a quarter turn apart; the extra 0.5 radians, about 29 degrees, keeps them from
    // standing as an upright cross.
    const double a = 0.5 + i * 3.14159265358979 / 2;
    const Vec3 arm{std::cos(a), std::sin(a), 0};
    // The arm turned by 90 degrees within the sail plane, so it is also of length 1 and the cloth
    // width below is in scene units.
    const Vec3 side{-arm.y, arm.x, 0};
    kit_add(s, {ShapeKind::kCapsule, hub, hub + arm * 9.6, {}, 0.14, 0.08}, wood);
    // The cloth is a rectangle from 2.2 to 9.3 along the arm and from 0.15 to 1.75 beside it. Its
    // two triangles share the diagonal from c0 to c2, so no gap opens between them.
    const Vec3 c0 = hub + arm * 2.2 + side * 0.15, c1 = hub + arm * 9.3 + side * 0.15;
    const Vec3 c2 = c1 + side * 1.6, c3 = c0 + side * 1.6;
    kit_add(s, {ShapeKind::kTriangle, c0, c1, c2, 0.03}, cloth);
    kit_add(s, {ShapeKind::kTriangle, c0, c2, c3, 0.03}, cloth);
  }
  kit_add(s, {ShapeKind::kSphere, hub, {}, {}, 0.5}, wood);
  s.eye = {-4, 5, -40};
  s.target = {0, 11, 0};
  s.fov_deg = 48;
  s.sky.cloud_cover = 0.45;
  s.sky.cloud_seed = 33;
  def.scene = s;
  return def;
}

PictureDef palms() {
  PictureDef def;
  Scene s = kit_scene(0, 0, 30, 255);
  s.terrain.enabled = true;
  // The camera looks towards +z, so the island at z = 1000 forms the distant background.
  s.terrain.centre = {200, 0, 1000};
  s.terrain.peak = 110;
  kit_palm(s, {-0.8, 0.3, 0}, 11, 10);
  kit_palm(s, {3, 0.3, 9}, 8, 150);
  const int sand = kit_material(s, {{0.6, 0.51, 0.36}, {0.46, 0.38, 0.26}, Pattern::kRipples, 0.4, 0, 0, {}});
  // The sand is about 0.3 high at the first palm, which matches that palm's base height. Changing
  // the dune means moving the palms as well.
  kit_add(s, {ShapeKind::kEllipsoid, {0, -2.6, 4}, {16, 3, 16}, {}}, sand);
  kit_rock(s, {2.5, 0.1, -1.5}, {0.6, 0.35, 0.5}, 34);
  s.eye = {-0.5, 1.6, -19};
  s.target = {0, 6.8, 0};
  s.fov_deg = 50;
  s.sky.cloud_cover = 0.35;
  def.scene = s;
  return def;
}

PictureDef lone_tree() {
  PictureDef def;
  Scene s = kit_scene(0, 0, 25, 230);
  s.terrain.enabled = true;
  s.terrain.peak = 140;
  s.terrain.centre = {250, 0, 1300};
  // The crest of the hill added below is at -12 + 14 = 2, so the tree's foot sits 0.3 under the
  // grass.
  kit_tree(s, {0, 1.7, 0}, 12);
  const int grass = kit_material(s, {{0.16, 0.3, 0.08}, {0.36, 0.4, 0.14}, Pattern::kLeaves, 1.5, 0, 0, {}});
  kit_add(s, {ShapeKind::kEllipsoid, {0, -12, 0}, {40, 14, 40}, {}}, grass);
  s.eye = {0, 5, -26};
  s.target = {0, 8.5, 0};
  s.fov_deg = 48;
  s.sky.cloud_cover = 0.55;
  s.sky.cloud_seed = 35;
  def.scene = s;
  return def;
}

PictureDef standing_stone() {
  PictureDef def;
  Scene s = kit_scene(0, 0, 14, 245);
  // The stone leans by 0.3 over its height of 5.5 and narrows towards the top. Its foot at 0 is
  // hidden, because the hill below rises to -18.5 + 20 = 1.5.
  Shape stone{ShapeKind::kCapsule, {0, 0, 0}, {0.3, 5.5, 0}, {}, 1.2, 0.7};
  stone.bumps = 0.12;
  stone.bump_scale = 1.2;
  const int rock = kit_material(s, {{0.17, 0.17, 0.16}, {0.46, 0.45, 0.4}, Pattern::kRock, 1.5, 0, 0.1, {}});
  kit_add(s, stone, rock);
  // The rest of the ring, further back on the hill.
  const Vec3 ring[] = {{-3.2, 0.6, 9}, {3.0, 0.6, 12}, {-5.5, 0.2, 24}, {5.8, 0.2, 27}};
  const double tall[] = {3.2, 2.8, 2.4, 2.6};
  for (int i = 0; i < 4; ++i) {
    // Position and height are paired by index. The sideways tilt runs from -0.15 to 0.15 in steps
    // of 0.1, so no two stones lean alike.
    Shape other{ShapeKind::kCapsule, ring[i], ring[i] + Vec3{0.1 * (i - 1.5), tall[i], 0}, {}, 0.8, 0.5};
    other.bumps = 0.1;
    other.bump_scale = 1.4;
    kit_add(s, other, rock);
  }
  const int grass = kit_material(s, {{0.16, 0.3, 0.08}, {0.4, 0.42, 0.16}, Pattern::kLeaves, 0.8, 0, 0, {}});
  kit_add(s, {ShapeKind::kEllipsoid, {0, -18.5, 0}, {60, 20, 60}, {}}, grass);
  s.eye = {0, 1.8, -11};
  s.target = {0, 4.6, 0};
  s.fov_deg = 50;
  s.sky.cloud_cover = 0.5;
  s.sky.cloud_seed = 36;
  def.scene = s;
  return def;
}

PictureDef mirror_ball() {
  PictureDef def;
  Scene s = kit_scene(0, 0, 12, 210);
  const int chrome = kit_material(s, {{0.7, 0.7, 0.7}, {}, Pattern::kPlain, 1, 0.85, 1.0, {}});
  const int sand = kit_material(s, {{0.68, 0.58, 0.42}, {0.48, 0.39, 0.27}, Pattern::kRipples, 0.35, 0, 0, {}});
  // The sand is about 0.34 high at this spot, so the ball, whose lowest point is at 0, sits
  // slightly sunk in it instead of balancing on one point.
  kit_add(s, {ShapeKind::kSphere, {0, 1.0, 0}, {}, {}, 1.0}, chrome);
  kit_add(s, {ShapeKind::kEllipsoid, {0, -3.6, 10}, {80, 4, 60}, {}}, sand);
  // Height 20 scales the fittings by 20 / 24. At z = 120 it stands far behind the ball as seen
  // from the camera.
  kit_lighthouse(s, {30, 0, 120}, 20, false);
  kit_rock(s, {-1.9, 0.1, 1.2}, {0.35, 0.2, 0.3}, 31);
  kit_rock(s, {1.6, 0.1, -0.6}, {0.22, 0.14, 0.2}, 32);
  kit_rock(s, {-8, 0, 25}, {3, 1.6, 2.5}, 33);
  kit_palm(s, {-14, 0.4, 36}, 9, 60);
  s.eye = {0, 1.2, -5};
  s.target = {0, 1.6, 0};
  s.fov_deg = 40;
  s.sky.cloud_cover = 0.4;
  def.scene = s;
  return def;
}

}  // namespace

// picture_define sends 6 to 12 here, so default stands for 12. Any other index would also get the
// mirror ball instead of an error.
PictureDef picture_afternoon(int index) {
  switch (index) {
    case 6: return tower();
    case 7: return cairn();
    case 8: return windmill();
    case 9: return palms();
    case 10: return lone_tree();
    case 11: return standing_stone();
    default: return mirror_ball();
  }
}

}  // namespace pictures
