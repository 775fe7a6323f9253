// The tooltip text table: one help text per slot, filled once at start-up.
// Every control asks for its text by slot number right after drawing itself,
// so a slot's place in the table is its only key: never reorder the entries.
#include <iterator>

#include "editor/shell/editor.h"

namespace fyr_editor {
namespace {

// Shared by the slots without text, so every build points them at one string.
const char kNoText[] = "";

// The texts by slot. Null marks a slot without text. "\n\n" starts a second
// paragraph (usually the reason why the control is disabled).
const char *const kTooltipTexts[] = {
    // Global multipliers: the effect's global graphs
    /* 0 */ "Global multipliers apply to all emitters within an effect and multiply each corresponding Base + "
            "Variation attribute.",
    /* 1 */ "Rotates the whole effect, in degrees. Every emitter of the effect turns with it.",
    /* 2 */ "Multiplies the life of the particles of every emitter in the effect over the effect's lifetime.",
    /* 3 */ "Multiplies the number of particles that every emitter in the effect spawns over the effect's lifetime.",
    /* 4 */ "Multiplies the size of the particles of every emitter in the effect.",
    /* 5 */ "Multiplies the velocity of the particles of every emitter in the effect.",
    /* 6 */ "Multiplies the noise that moves the particles of every emitter in the effect.",
    /* 7 */ "Multiplies the weight of the particles of every emitter in the effect: how strongly they are pulled "
            "downwards.",
    /* 8 */ "Multiplies the spin of the particles of every emitter in the effect (their roll in 3D).",
    /* 9 */ "Multiplies the pitch spin of the particles of every emitter in the effect.",
    /* 10 */ "Multiplies the yaw spin of the particles of every emitter in the effect.",
    /* 11 */ "Multiplies the intensity (brightness) of the particles of every emitter in the effect.",
    /* 12 */ "Multiplies the splatter of every emitter in the effect: how far from their spawn point particles may "
             "randomly appear.",
    /* 13 */ "Scales the whole effect: the size of its emitters and particles and the distances the particles "
             "travel.",
    /* 14 */ "Multiplies the stretch of the particles of every emitter in the effect.",
    /* 15 */ "Multiplies the frame rate of the animated shapes used by every emitter in the effect.",
    /* 16 */ "Multiplies the width of the spawn area of every emitter in the effect.",
    /* 17 */ "Multiplies the height of the spawn area of every emitter in the effect.",
    /* 18 */ "Multiplies the depth of the spawn area of every emitter in the effect.",

    // Emitter transform and emitter properties
    /* 19 */ "Where this emitter sits within the effect: its position and rotation relative to the effect's origin.",
    /* 20 */ "The properties of the emitter itself: the size of the area it spawns particles in and the direction it "
             "emits them, over the effect's lifetime.",
    /* 21 */ "Rotates this emitter, in degrees, together with its spawn area and emission direction.",
    /* 22 */ "The spread of the emission, in degrees. Each particle leaves at a random angle within this range around "
             "the emission angle.",
    /* 23 */ "The direction, in degrees, in which particles are emitted.",
    /* 24 */ "The length of the line that particles spawn along.",
    /* 25 */ "The width of the area that particles spawn in.",
    /* 26 */ "The height of the area that particles spawn in.",
    /* 27 */ "The depth of the area that particles spawn in.",
    /* 28 */ "The width of the ellipse that particles spawn in.",
    /* 29 */ "The height of the ellipse that particles spawn in.",
    /* 30 */ "The depth of the ellipse that particles spawn in.",
    /* 31 */ "The width of the cylinder that particles spawn on.",
    /* 32 */ "The height of the cylinder that particles spawn on.",
    /* 33 */ "The depth of the cylinder that particles spawn on.",
    /* 34 */ "The width of the icosphere that particles spawn on.",
    /* 35 */ "The height of the icosphere that particles spawn on.",
    /* 36 */ "The depth of the icosphere that particles spawn on.",
    /* 37 */ "How far to either side of the path particles may spawn, widening the path into a band.",
    /* 38 */ "Rotates the start of the arc that particles spawn on, in degrees.",
    /* 39 */ "How much of the ellipse particles spawn on, in degrees: 360 is the whole ellipse, less gives an arc.",
    /* 40 */ "Moves each particle a random distance, up to this radius, away from its spawn point.",
    /* 41 */ "Moves the emitter along the x axis, relative to the effect's origin.",
    /* 42 */ "Moves the emitter along the y axis, relative to the effect's origin.",
    /* 43 */ "Moves the emitter along the z axis, relative to the effect's origin.",

    // Base attributes
    /* 44 */ "The base values of particle attributes. Final value will be calculated with (Base + Variation) * "
             "Overtime.",
    /* 45 */ "How long each particle lives, in milliseconds.",
    /* 46 */ "The number of particles spawned per second.",
    /* 47 */ "The number of particles spawned in one go while Single or One Shot is selected on the Properties tab.",
    /* 48 */ "The number of particles that will spawn in one go (because single/one shot property is selected). "
             "\n\n(Single/One Shot is currently selected on the property tab so this graph is disabled.)",
    /* 49 */ "The base size of the particles, in pixels.",
    /* 50 */ "The base width of the particles, in pixels.",
    /* 51 */ "The base height of the particles, in pixels.",
    /* 52 */ "The base velocity of the particles: how many pixels they travel per second.",
    /* 53 */ "The base size of the particles, in world units.",
    /* 54 */ "The base width of the particles, in world units.",
    /* 55 */ "The base height of the particles, in world units.",
    /* 56 */ "The base velocity of the particles: how many world units they travel per second.",
    /* 57 */ "The base weight of the particles: how strongly gravity pulls them downwards, in pixels.",
    /* 58 */ "The base weight of the particles: how strongly gravity pulls them downwards, in world units.",
    /* 59 */ "The base spin of the particles: how fast they rotate.",
    /* 60 */ "The base pitch spin of the particles: how fast they rotate about their horizontal axis.",
    /* 61 */ "The base yaw spin of the particles: how fast they rotate about their vertical axis.",
    /* 62 */ "The base spin of the particles: how fast they rotate.\n\n(Spin is disabled because the particle angle "
             "is set to align on the Properties tab.)",
    /* 63 */ "The base offset into the noise field that moves the particles. Changing it changes the pattern of the "
             "noise motion.",

    // Variation attributes
    /* 64 */ "Variation attributes add a random amount, up to the value set, to each particle's base attribute when "
             "it spawns.",
    /* 65 */ "A random amount added to the life of each particle when it spawns.",
    /* 66 */ "A random amount added to the number of particles spawned.",
    /* 67 */ "A random amount added to the size of each particle when it spawns.",
    /* 68 */ "A random amount added to the width of each particle when it spawns.",
    /* 69 */ "A random amount added to the height of each particle when it spawns.",
    /* 70 */ "A random amount added to the velocity of each particle when it spawns.",
    /* 71 */ "A random amount added to the weight of each particle when it spawns.",
    /* 72 */ "A random amount added to the spin of each particle when it spawns.",
    /* 73 */ "A random amount added to the pitch spin of each particle when it spawns.",
    /* 74 */ "A random amount added to the yaw spin of each particle when it spawns.",
    /* 75 */ "A random amount added to the spin of each particle when it spawns.\n\n(Spin is disabled because the "
             "particle angle is set to align on the Properties tab.)",
    /* 76 */ "The resolution of the noise field that moves the particles. Higher values make the motion more "
             "random.",
    /* 77 */ "The resolution of the noise field that moves the particles. Higher values make the motion smoother "
             "and more uniform.",
    /* 78 */ "A random amount added to the motion randomness of each particle when it spawns.",

    // Overtime attributes
    /* 79 */ "Overtime attributes scale how much the base and variation attribute are applied over the lifetime of "
             "the particle.",
    /* 80 */ "The colour of the particles over their lifetime.",
    /* 81 */ "A second colour that tints the particles over their lifetime.",
    /* 82 */ "Give each particle a random colour from the gradient when it spawns, instead of changing its colour "
             "over its lifetime.",
    /* 83 */ "Colour the particles with smooth sinusoidal colour ramps instead of the gradient.",
    /* 84 */ "Switches the colour hint on or off.",
    /* 85 */ "Keep this emitter's colours unchanged when the hue of the effect is adjusted.",
    /* 86 */ "Blends between the two blend modes over the particle's lifetime, so a particle can, for example, start "
             "additive and end alpha blended.",
    /* 87 */ "How strongly the colour hint is mixed into the particle's colour over its lifetime.",
    /* 88 */ "The intensity (brightness) of the particles over their lifetime. Values above 1 make them brighter than "
             "their colour.",
    /* 89 */ "How sharply the edges of the particle image fade over the particle's lifetime. Higher values give "
             "crisper edges.",
    /* 90 */ "Fades the particles out along a curve over their lifetime: the faint parts of the image disappear "
             "first.",
    /* 91 */ "Maps the brightness of the particle image onto the colour gradient over the particle's lifetime.",
    /* 92 */ "Boosts the colour ramp with the particle's heat over its lifetime, so hot particles glow brighter.",
    /* 93 */ "Scales the size of the particles over their lifetime.",
    /* 94 */ "Scales the width of the particles over their lifetime.",
    /* 95 */ "Scales the ribbon as a whole over its lifetime.",
    /* 96 */ "Scales the height of the particles over their lifetime.",
    /* 97 */ "Scales the velocity of the particles over their lifetime.",
    /* 98 */ "Where the particle is on the path or line over its lifetime, from the start to the end.",
    /* 99 */ "How closely the particles follow the path over their lifetime.",
    /* 100 */ "Scales the weight of the particles over their lifetime.",
    /* 101 */ "Scales the spin of the particles over their lifetime.",
    /* 102 */ "Scales the pitch spin of the particles over their lifetime.",
    /* 103 */ "Scales the yaw spin of the particles over their lifetime.",
    /* 104 */ "Scales the spin of the particles over their lifetime.\n\n(Spin is disabled because the particle angle "
              "is set to align on the Properties tab.)",
    /* 105 */ "How much the particles stretch along their direction of travel over their lifetime. Faster particles "
              "stretch further.",
    /* 106 */ "Multiplies the overall speed of the particles over their lifetime, on top of their velocity.",
    /* 107 */ "How much the direction of the particles changes at random over their lifetime.",
    /* 108 */ "How much the speed of the particles changes at random over their lifetime.",
    /* 109 */ "Turns the particles' direction of travel over their lifetime, in degrees.",
    /* 110 */ "The resolution of the noise field that moves the particles, over their lifetime.",
    /* 111 */ "How much the motion of the particles is randomised over their lifetime.",
    /* 112 */ "How often the random motion of the particles changes over their lifetime.",
    /* 113 */ "Offsets the texture along the ribbon's length over its lifetime, to scroll the image along the "
              "ribbon.",
    /* 114 */ "Scales the texture along the ribbon's length over its lifetime, to repeat or stretch the image.",
    /* 115 */ "Scales the life of the particles spawned by the Other Emitter and Spawn on Ribbon emission types, "
              "over the lifetime of the particle or ribbon they spawn from.",
    /* 116 */ "Scales the velocity of the particles spawned by the Other Emitter and Spawn on Ribbon emission types, "
              "over the lifetime of the particle or ribbon they spawn from.",
    /* 117 */ "Scales the size of the particles spawned by the Other Emitter and Spawn on Ribbon emission types, "
              "over the lifetime of the particle or ribbon they spawn from.",
    /* 118 */ "Scales the intensity of the particles spawned by the Other Emitter and Spawn on Ribbon emission "
              "types, over the lifetime of the particle or ribbon they spawn from.",

    // Ribbon changes along its length
    /* 119 */ "The intensity (brightness) of the ribbon along its length, from its start to its end.",
    /* 120 */ "How sharply the edges of the ribbon's image fade along its length.",
    /* 121 */ "Fades the ribbon out along a curve over its length: the faint parts of the image disappear first.",
    /* 122 */ "Maps the colour gradient along the ribbon's length, from its start to its end.",
    /* 123 */ "The width of the ribbon along its length, from its start to its end.",
    /* 124 */ "The angle of the ribbon along its length when it is generated at a fixed angle.",
    /* 125 */ "Where the drawn part of the ribbon starts along its length. The part before it is clipped away.",
    /* 126 */ "How much of the ribbon's length is drawn from the clip start. The rest is clipped away.",

    // Path generation
    /* 127 */ "Rotates each node about the x axis by this many degrees relative to the node before it.",
    /* 128 */ "Rotates each node about the x axis by this many degrees relative to the node before it.",
    /* 129 */ "Rotates each node about the x axis by this many degrees relative to the node before it.",
    /* 130 */ "How far the path bends, in degrees.",
    /* 131 */ "The radius of the bend. Smaller values give a tighter bend.",
    /* 132 */ "Where along the path the bend starts.",
    /* 133 */ "How many degrees the arc covers.",
    /* 134 */ "Rotates each node about the y axis by this many degrees relative to the node before it.",
    /* 135 */ "How many degrees the spiral turns through from its first node to its last.",
    /* 136 */ "Rotates each node about the z axis by this many degrees relative to the node before it.",
    /* 137 */ "Moves each node a little further along the z axis, drawing the path out into depth.",
    /* 138 */ "Moves each node along the x axis by this distance relative to the node before it.",
    /* 139 */ "The radius of the spiral at its bottom and at its top.",
    /* 140 */ "The largest radius the spiral may reach.",
    /* 141 */ "Moves each node along the y axis by this distance relative to the node before it.",
    /* 142 */ "The height of the spiral from its first node to its last.",
    /* 143 */ "Moves each node along the z axis by this distance relative to the node before it.",
    /* 144 */ "The distance between neighbouring nodes of the path.",
    /* 145 */ "The number of nodes the path is made of. More nodes give a smoother path.",
    /* 146 */ "Scales how large the path is drawn in the preview.",
    /* 147 */ "Offsets the point where the path generation starts.",
    /* 148 */ "How much the size of each path may vary at random from the others.",
    /* 149 */ "Extrudes the path around an arc, so particles spawn over a curved surface along it.",
    /* 150 */ "Extrudes the path in a straight line, so particles spawn over a flat band along it.",
    /* 151 */ "How far the path is extruded.",
    /* 152 */ "How many degrees the arc extrusion covers.",
    /* 153 */ "Rotates the start of the arc extrusion, in degrees.",
    /* 154 */ "Space the generated nodes evenly along the path.",
    /* 155 */ "Reverse the direction of the path, so its end becomes its start.",
    /* 156 */ "Scale the velocity of each particle by where it spawns along the path.",
    /* 157 */ "Colour each particle by where it spawns along the path instead of by its age.",
    /* 158 */ "Scale the size of each particle by where it spawns along the path.",
    /* 159 */ "How the path is generated: as a spiral, loop, arc, S curve or bend, or node by node from angles and "
              "offsets or distances.",
    /* 160 */ "Generate the path as a spiral.",
    /* 161 */ "Generate the path as a closed loop.",
    /* 162 */ "Generate the path as an arc.",
    /* 163 */ "Generate the path as an S curve.",
    /* 164 */ "Generate the path as a line with a bend in it.",
    /* 165 */ "Build the path node by node: each node is turned by the rotation angles and moved by the node "
              "offsets.",
    /* 166 */ "Build the path node by node: each node is turned by the rotation angles and placed at the node "
              "distance from the one before.",
    /* 167 */ "The range, in degrees, within which each path is rotated at random.",
    /* 168 */ "Rotate the paths about the y axis only.",
    /* 169 */ "The pitch, in degrees, of the rotated paths.",
    /* 170 */ "Moves each rotated path away from the emitter's origin by this distance.",
    /* 171 */ "The yaw, in degrees, of the rotated paths.",
    /* 172 */ "The largest number of rotated paths that spawn particles at the same time.",
    /* 173 */ "The total number of rotated paths.",
    /* 174 */ "How long a path keeps its rotation before it is given a new random one.",
    /* 175 */ "Delays each path after the one before, so the paths don't all start at once.",
    /* 176 */ "Extrude the arc around the emitter's origin instead of around the path.",
    /* 177 */ "Rotates the start of the extrusion around the emitter's origin, in degrees.",

    // Emission types
    /* 178 */ "Spawn all particles from a single point.",
    /* 179 */ "Spawn particles within a rectangular area (a box in 3D).",
    /* 180 */ "Spawn particles along a line.",
    /* 181 */ "Spawn particles within an ellipse (an ellipsoid in 3D).",
    /* 182 */ "Spawn particles on a cylinder.",
    /* 183 */ "Spawn particles on an icosphere, a sphere built from triangles.",
    /* 184 */ "Spawn particles along a path of nodes that you can generate or edit.",
    /* 185 */ "The emitter whose particles this emitter spawns its own particles from.",
    /* 186 */ "The ribbon emitter whose ribbons this emitter spawns its particles along.",
    /* 187 */ "The kind of area that particles spawn in.",
    /* 188 */ "Draw the ribbon along a path.",
    /* 189 */ nullptr,

    // Spawn options
    /* 190 */ "An emitter that is the source of another emitter cannot use this emission type.",
    /* 191 */ "How many times the icosphere is subdivided, from 0 to 5. More subdivisions give more points to spawn "
              "on.",
    /* 192 */ "Repeat the emitter's graphs once they reach their end instead of holding their last values.",
    /* 193 */ "How long the emitter waits before it starts spawning particles.",
    /* 194 */ "Spawn particles on the points of a regular grid instead of at random places in the area.",
    /* 195 */ "Spawn particles at the nodes of the path instead of at random places along it.",
    /* 196 */ "This option is not available while Path as Trajectory is on.",
    /* 197 */ "The particles travel along the path as their trajectory instead of spawning on it and moving away.",
    /* 198 */ "The particles travel along the path as their trajectory instead of spawning on it and moving away."
              "\n\n(Not available while Traverse Edge is on.)",
    /* 199 */ "Spawn particles gradually over the length of the ribbon. The point along the ribbon where the "
              "particle is spawned is defined by the age of the ribbon.",
    /* 200 */ "Spawn the amount for every 100 × 100 pixels of the area (every 100 pixels of a line), so larger "
              "emitters spawn more particles.",
    /* 201 */ "Multiply the amount by the number of particles of the source emitter, so each of its particles spawns "
              "the full amount.",
    /* 202 */ "The order in which the points of the grid are spawned on.",
    /* 203 */ "Spawn on random points of the grid instead of in order.",
    /* 204 */ "Spawn on random points of the icosphere instead of in order.",
    /* 205 */ "Leave the ends open, so that no particles spawn on them.",
    /* 206 */ nullptr,

    // Grid points and emission direction
    /* 207 */ "The number of grid points along each side of the area.",
    /* 208 */ "The number of grid points spaced along the path.",
    /* 209 */ "The direction in which particles are emitted relative to the emitter's shape.",
    /* 210 */ "The direction in which particles are emitted relative to the emitter's shape.\n\n(Not available while "
              "Traverse Edge or Path as Trajectory is on, because the particles then travel along the line or "
              "path.)",
    /* 211 */ "Emit particles towards the centre of the emitter.",
    /* 212 */ "Emit particles away from the centre of the emitter.",
    /* 213 */ "Emit particles inwards and outwards in turn.",
    /* 214 */ "Emit particles in the direction set by the emission angle.",
    /* 215 */ "Emit particles along the surface normal of the emitter where they spawn.",
    /* 216 */ "Move particles along the tangent of the emitter's shape, updated every frame, so they travel around "
              "it.",
    /* 217 */ "The particles travel along the line from its start to its end instead of moving freely.",
    /* 218 */ "A particle that reaches the end of the line goes back to its start.",
    /* 219 */ "A particle that reaches the end of the line continues on its way freely.",
    /* 220 */ "A particle that reaches the end of the line expires.",

    // Emitter handle, image, ordering, angles, single spawning
    /* 221 */ "Centre the emitter's handle, so the spawn area is placed around the emitter's position.",
    /* 222 */ "Make this a 3D effect: emitters gain depth and particles move, spin and face the camera in three "
              "dimensions.",
    /* 223 */ "Moves the emitter's handle: the point of the spawn area that is placed at the emitter's position.",
    /* 224 */ "Centre the emitter's handle on its spawn area as sized by the first node of the size graphs.",
    /* 225 */ "Reset the handle of the particle image to its default.",
    /* 226 */ "Offsets the particle image from the particle's position: the point of the image that the particle "
              "rotates and scales around.",
    /* 227 */ "The shape that the particles are drawn with.",
    /* 228 */ "The frame of an animated shape that the particles start on.",
    /* 229 */ "Play the frames of the animated shape over each particle's life.",
    /* 230 */ "Play the animation once and hold the last frame instead of looping.",
    /* 231 */ "Start each particle on a random frame of the animation.",
    /* 232 */ "Play the animation backwards.",
    /* 233 */ "How the particles are drawn over what lies behind them: alpha blended or additive.",
    /* 234 */ "Moves the whole effect away from its origin.",
    /* 235 */ "Repeat the effect's global graphs once they reach their end instead of holding their last values.",
    /* 236 */ "Run the effect for this long before it is shown, so it appears already in full flow.",
    /* 237 */ "The range of the random offset that each particle gets into the noise field, so particles don't all "
              "follow the same pattern.",
    /* 238 */ "Draw the particles sorted by their distance from the camera, so nearer ones are drawn over further "
              "ones.",
    /* 239 */ "Draw the particles in order of their age.",
    /* 240 */ "Always draw the particles in the order in which they were spawned.",
    /* 241 */ "How many sorting passes are made each frame. More passes sort more accurately but cost more time.",
    /* 242 */ "How the particles face the viewer: always towards the camera, or turned freely in 3D.",
    /* 243 */ "The vector that the particles align to.",
    /* 244 */ "Turn each particle to face its direction of travel.",
    /* 245 */ "Turn each particle to the angle at which it was emitted.",
    /* 246 */ "Give each particle a random angle when it spawns.",
    /* 247 */ "Give each particle the angle set here when it spawns.",
    /* 248 */ "The pitch, in degrees, that each particle spawns with.",
    /* 249 */ "The yaw, in degrees, that each particle spawns with.",
    /* 250 */ "The roll, in degrees, that each particle spawns with.",
    /* 251 */ "The range, in degrees, of the random pitch that each particle spawns with.",
    /* 252 */ "The range, in degrees, of the random yaw that each particle spawns with.",
    /* 253 */ "The range, in degrees, of the random roll that each particle spawns with.",
    /* 254 */ "The angle, in degrees, of the particles: the angle itself, or the range of the random angle.",
    /* 255 */ "Add the emitter's rotation to the angle of the particles, so they turn with the emitter.",
    /* 256 */ "The layer the particles are drawn in. Layers decide which particles are drawn over which.",
    /* 257 */ "Keep the particles positioned relative to the emitter, so they move with it after they spawn.",
    /* 258 */ "Keep the particles positioned relative to the emitter, so they move with it after they spawn.\n\n"
              "(Always on while Traverse Edge or Path as Trajectory is on, because the particles then travel along "
              "the emitter's line or path.)",
    /* 259 */ "Simulate the particles on the graphics card instead of the processor, which suits effects with many "
              "particles.",
    /* 260 */ "Spawn a set number of particles that stay alive and repeat their lifetime instead of dying.",
    /* 261 */ "Spawn a set number of particles in one go, once, and then stop.",
    /* 262 */ "The number of particles spawned by Single or One Shot.",
    /* 263 */ "A random number, up to this value, added to the number of particles spawned by Single or One Shot.",
    /* 264 */ "How many times a single particle repeats its lifetime before it expires. 0 keeps it alive for ever.",
    /* 265 */ "When a single particle reaches the end of its lifetime, wrap it round to the start.",
    /* 266 */ "Make the particle life proportional to the number of recorded frames.",
    /* 267 */ "The frame rate, in frames per second, at which the animated shape plays.",

    // Area handle, hue, keyframes, noise and heat
    /* 268 */ "Drag this handle in the preview to change the size of the emitter's area.",
    /* 269 */ "Shifts the hue of this emitter's colours.",
    /* 270 */ "Shifts the hue of all the colours in the effect, except those of emitters excluded from hue "
              "adjustment.",
    /* 271 */ "Animate the emitter's position and rotation over the effect's time with keyframe graphs.",
    /* 272 */ "Smooth out sudden changes in the particles' direction.",
    /* 273 */ "Move the particles with white noise: every particle changes its direction at random.",
    /* 274 */ "Move the particles with white noise: every particle changes its direction at random.\n\n(Not "
              "available with Traverse Edge or the Path emission type.)",
    /* 275 */ "Move the particles through a smooth, flowing simplex noise field.",
    /* 276 */ "Move the particles through a curl noise field, which gives swirling, fluid-like motion.",
    /* 277 */ "Boosts the brightness of hot particles beyond the usual range, for HDR rendering and bloom.",
    /* 278 */ "How concentrated the heat is in the brightest parts of the particle image.",
    /* 279 */ "Reshapes the brightness of the particle image, to bring out its darker or its brighter parts.",

    // Path editing
    /* 280 */ "The path editing mode: which tool edits the path in the preview.",
    /* 281 */ "Start a new path for this emitter.",
    /* 282 */ "Space the nodes of the path evenly.",
    /* 283 */ "Select every node of the path.",
    /* 284 */ "Move the path so that the selected node sits at the emitter's position.",
    /* 285 */ "Delete the nodes after the selection.",
    /* 286 */ "Delete the nodes before the selection.",
    /* 287 */ "Straighten the selected nodes into a line between the first and the last of them.",
    /* 288 */ "Smooth the selected nodes, rounding off sharp corners.",
    /* 289 */ "The first node of the selection.",
    /* 290 */ "The last node of the selection.",
    /* 291 */ "How many nodes are added when extending or closing the path.",
    /* 292 */ "Add nodes to lengthen the path or to close it into a loop.",
    /* 293 */ "Add nodes after the end of the path, continuing in its direction.",
    /* 294 */ "Add nodes before the start of the path, continuing in its direction.",
    /* 295 */ "Close the path into a loop by adding new nodes between its end and its start.",
    /* 296 */ "Close the path into a loop by reshaping its nodes so that its end meets its start.",
    /* 297 */ "Move the selected nodes.",
    /* 298 */ "Rotate the selected nodes.",
    /* 299 */ "Scale the selected nodes.",
    /* 300 */ "Carry the move over to the nodes either side of the selection, fading with their distance from it.",
    /* 301 */ "How many nodes either side of the selection the falloff reaches.",
    /* 302 */ "Move the selected nodes along the x axis.",
    /* 303 */ "Move the selected nodes along the y axis.",
    /* 304 */ "Move the selected nodes along the z axis.",
    /* 305 */ "Carry the rotation over to the nodes either side of the selection, fading with their distance from it.",
    /* 306 */ "Rotate the selected nodes about the binormal of the path.",
    /* 307 */ "Rotate the selected nodes about the normal of the path.",
    /* 308 */ "Rotate the selected nodes about the tangent of the path.",
    /* 309 */ "Rotate the nodes before the selection along with it.",
    /* 310 */ "Rotate the nodes after the selection along with it.",
    /* 311 */ "Carry the scaling over to the nodes either side of the selection, fading with their distance from it.",
    /* 312 */ "Scale the selected nodes along the x axis.",
    /* 313 */ "Scale the selected nodes along the y axis.",
    /* 314 */ "Scale the selected nodes along the z axis.",
    /* 315 */ "Scale the selected nodes equally along all axes.",
    /* 316 */ "Flatten the selected nodes onto a plane.",
    /* 317 */ "Move the pivot to the centre of the selection, so it rotates and scales about its own centre.",
    /* 318 */ "How many full turns the spiral makes.",
    /* 319 */ "The radius of the spiral at its start.",
    /* 320 */ "The radius of the spiral at its end.",
    /* 321 */ "Offsets the radius of the spiral.",
    /* 322 */ "The height of the spiral.",
    /* 323 */ "Wind the spiral around a sphere instead of a cylinder.",
    /* 324 */ "Move the nodes outside the selection so they stay joined to the new spiral.",
    /* 325 */ nullptr,

    // Path editing: history, bend, wave, subdivision, relaxing, free drawing
    /* 326 */ "Save the path as it is now to the history, so you can go back to it.",
    /* 327 */ "Bend the selected nodes along the normal of the path.",
    /* 328 */ "Bend the selected nodes along the binormal of the path.",
    /* 329 */ "Apply the bend to the path.",
    /* 330 */ "The number of wave cycles along the selection.",
    /* 331 */ "The frequency of the wave at the end of the selection. It changes gradually from the start.",
    /* 332 */ "The height of the wave.",
    /* 333 */ "The height of the wave at the end of the selection. It changes gradually from the start.",
    /* 334 */ "The shape of the wave, from a smooth sine wave to a sharp triangle wave.",
    /* 335 */ "Apply the wave to the path.",
    /* 336 */ "Add a node between each pair of selected nodes.",
    /* 337 */ "Remove selected nodes to simplify the path.",
    /* 338 */ "How many times the relaxing is repeated. More iterations smooth the path further.",
    /* 339 */ "How strongly each iteration relaxes the path.",
    /* 340 */ "Relax the path, evening out its kinks and spacing.",
    /* 341 */ "The plane the path is drawn on when you draw it freely.",
    /* 342 */ "The smallest distance between the nodes placed while you draw.",
    /* 343 */ "Delete all the nodes of the path, so you can draw it anew.",

    // Ribbon options
    /* 344 */ "How many segments the ribbon should consist of. Note that this value must be a multiple of 32 for "
              "optimisation purposes. If you need specific amounts between these values then you can use the clip "
              "graphs to fade the ribbon earlier to achieve a shorter length.",
    /* 345 */ "Keep the ribbons static: they hold their shape instead of trailing behind as they move.",
    /* 346 */ "The fraction of the full length that each ribbon covers.",
    /* 347 */ "Generate the ribbon so that it always faces the camera.",
    /* 348 */ "Generate the ribbon at a fixed angle, facing the fixed-angle normal.",
    /* 349 */ "Generate the ribbon in its curve's own Frenet-Serret frame, so it twists with the curve.",
    /* 350 */ "The direction the ribbon faces when it is generated at a fixed angle.",

    // History window
    /* 351 */ "Preview this revision of the effect.",
    /* 352 */ "Revert the item to this revision.",
    /* 353 */ "Save a snapshot of the item as it is now.",
    /* 354 */ "Add this revision to the library as a new item.",
    /* 355 */ "Create a new effect from this revision.",
    /* 356 */ "Select the emitter/effect this change was made on (does not undo/redo).",

    // Library toolbar
    /* 357 */ "Create a new effect library, unsaved changes in the currently opened library will be lost.",
    /* 358 */ "Open an effect library from a file.",
    /* 359 */ "Save the effect library.",
    /* 360 */ "Cut the selected item to the clipboard.",
    /* 361 */ "Copy the selected item to the clipboard.",
    /* 362 */ "Paste the item on the clipboard into the library.",
    /* 363 */ "Move the selected item up.",
    /* 364 */ "Move the selected item down.",

    // Colour gradient editor
    /* 365 */ "Reset the gradient to its default colours.",
    /* 366 */ "Delete the selected colour from the gradient.",
    /* 367 */ "Pick one of the standard colours.",
    /* 368 */ "Replace the gradient with one of the preset gradients.",
    /* 369 */ "Add a colour to the gradient.",
    /* 370 */ "Flip the gradient, so its start becomes its end.",

    // Import window
    /* 371 */ "Import all the effects into the currently open library.",
    /* 372 */ "Import shapes into the currently open library.",
    /* 373 */ "Click and drag onto the Shapes tab to import.",
    /* 374 */ "Close the import window.",

    // Preview and animation views
    /* 375 */ "Open the options to apply various post processing effects so that you can experiment with the kind "
              "of post processing you may do in your own game. Note that the Sparkweave library doesn't provide "
              "post processing itself, that would be up to you to implement in your own renderer.",
    /* 376 */ "Restart and re-simulate the effect up to the current preview time whenever you edit a property, so "
              "you see the effect as though it had always had the new value rather than only the change from now "
              "on. Useful for tuning the middle or end of an effect without waiting for it to loop around. Adds a "
              "toolbar with playback controls, a timeline you can scrub and bookmark, and a random seed so that "
              "each resimulation is repeatable.",
    /* 377 */ "Open pop up that let's you adjust various properties of the animation.",
    /* 378 */ "Open the options to apply various post processing effects for the animation.",
    /* 379 */ "Open the camera options for the animation.",
    /* 380 */ "Adjust the zoom level of the animation",
    /* 381 */ "Collapse all the property sections.",
    /* 382 */ "Adjust how fast you move about in free camera mode (hold right mouse in the preview window and use "
              "mouse + wasd to move about).",
    /* 383 */ "Adjust how far from the camera the effect is when you click in the preview window to position and "
              "move the effect about.",
    /* 384 */ "Make the effect attach to the camera and move as you move in free look mode. Useful for testing "
              "area effects like snow and rain.",
    /* 385 */ "Draw the outlines of area and line emitters.",
    /* 386 */ "Show the path editing tools.",
    /* 387 */ "Copy the camera settings to the clipboard. Use to copy settings between the preview and animation tab.",
    /* 388 */ "Toggle rendering of the selected emitter only. This will still process all particles from other "
              "emitters but reduce their size to 0. If want to process the selected emitter only then select Only "
              "Play Selected Emitter from the Settings menu.",
    /* 389 */ "Toggle rendering of the selected emitter only is currently disabled because Only Play Selected "
              "Emitter is currently selected under the Settings menu.",

    // Graph editor
    /* 390 */ "Reset the graph (removes all nodes).",
    /* 391 */ "Replace the graph with a preset that you can modify for your needs.",
    /* 392 */ "Setup an oscillator to apply to the graph.",
    /* 393 */ "You cannot apply an oscillator to the graph when the easing type is Constant.",
    /* 394 */ "Enable bezier curve points on the graph.",
    /* 395 */ "Enable bezier curve points currently disabled because the current easing is Constant.",
    /* 396 */ "Oscillate as a smooth sine wave.",
    /* 397 */ "Oscillate as a square wave that jumps between its high and low values.",
    /* 398 */ "Zoom the graph in or out.",
    /* 399 */ "Move the view of the graph.",
    /* 400 */ "Copy the graph to the graph clipboard. You can also click and drag from here onto an effect or emitter in the library effect list.",
    /* 401 */ "Paste the graph on the clipboard. Current graph will be overwritten. Only graphs of similar types can be copied and maybe truncated if nodes are out of range.",
    /* 402 */ "Although you have a graph on the clipboard, it is incompatible with this graph so unable to paste here.",
    /* 403 */ "Copy all the global graphs of the effect to the clipboard.",
    /* 404 */ "Copy all the keyframe graphs of the emitter to the clipboard.",
    /* 405 */ "Paste the global graphs on the clipboard over those of this effect.",
    /* 406 */ "Paste the keyframe graphs on the clipboard over those of this emitter.",
    /* 407 */ "Copy all the property graphs of the emitter to the clipboard.",
    /* 408 */ "Paste the property graphs on the clipboard over those of this emitter.",
    /* 409 */ "Copy all the base graphs of the emitter to the clipboard.",
    /* 410 */ "Paste the base graphs on the clipboard over those of this emitter.",
    /* 411 */ "Copy all the variation graphs of the emitter to the clipboard.",
    /* 412 */ "Paste the variation graphs on the clipboard over those of this emitter.",
    /* 413 */ "Copy all the overtime graphs of the emitter to the clipboard.",
    /* 414 */ "Paste the overtime graphs on the clipboard over those of this emitter.",
    /* 415 */ "Copy the colour gradient to the clipboard.",
    /* 416 */ "Paste the colour gradient on the clipboard over this one.",
    /* 417 */ "Enable/Disable the oscillator",
    /* 418 */ "Snap the graph values to the grid. The grid size will be the max graph value divided by 100.",
    /* 419 */ "Snap the graph values to the grid (every 22.5 degrees).",

    // Sprite sheet export
    /* 420 */ "Auto fit the effect to the animation frame size.",
    /* 421 */ "Force the animation to re-record.",
    /* 422 */ "Export the animation to disk.",
    /* 423 */ "Make a random seed for the animation.",
    /* 424 */ "Make the animation tile seamlessly for use in textures. Note that if using bloom, chromatic "
              "aberations or radial blur post process effects you may get visible seams so it's probably best to "
              "disable those for seamless textures.",
    /* 425 */ "Make the animation loop, works best with offset at 0.",
    /* 426 */ "Number of frames in the animation.",
    /* 427 */ "The actual number of frames to record from the animation. Setting this lower than the animation "
              "length lets you sample fewer frames spread evenly across the full animation - for example, a 32 "
              "frame animation with 8 frames to record will capture 8 frames evenly distributed and interpolated "
              "across the animation. Useful for reducing sprite sheet size while preserving the overall motion.",
    /* 428 */ "Frame offset to start the animation from.",
    /* 429 */ "Keep running the effect beyond the last frame. Used for looped effects if you need to make sure the "
              "whole of the effect plays out.",
    /* 430 */ "Effect offset in the frame.",
    /* 431 */ "Scale the effect within the frame.",
    /* 432 */ "The speed at which the recorded animation plays back.",
    /* 433 */ "Draws the frame in solid magenta when moving or scaling so you can see more clearly whether the "
              "effect fits in the current frame.",
    /* 434 */ "Draws the frame in solid magenta so you can see more clearly whether the effect fits in the current "
              "frame.",
    /* 435 */ "Warning: the sprite sheet texture is too large. Reduce the frame size or the number of frames.",
    /* 436 */ "For effects that are finite (effects that end up with 0 particles after a certain amount of "
              "frames), check this to have the number of frames automatically set to when the effect no longer has "
              "any particles.",
    /* 437 */ "Match the number of frames in the animation to the loop length of the effect or emitter with the "
              "longest loop length property.",
    /* 438 */ "Compress the sprite data into fewer frames to save memory. Sprites are then interpolated between "
              "each frame in order to maintain a smooth animation. Just set this value to the amount of frames "
              "that you want the animation to have and then the animation will be compressed as necessary.",
    /* 439 */ "The frame rate that the animation will be recorded at. Higher frame rates will result in smoother "
              "and more accurate animations but cost more memory. For the majority of cases 60 is recommended.",

    // Sprite data, shapes and notes
    /* 440 */ "Check to include this effect in the Sprite Data export (File > Export Sprite Data). You can also "
              "hold shift + e to reveal checkboxes next to each effect in the library list for a more convenient "
              "way to select all the effects you want to include.",
    /* 441 */ "Show the bounding boxes of the effects in the preview.",
    /* 442 */ "Check to include this effect in the Sprite Data export (File > Export Sprite Data).",
    /* 443 */ "You currently don't have any effects marked to export sprite data. Hold Shift+E to reveal checkboxes "
              "next to each effect to export, or go to the sprite data tab and select Include in Export in the "
              "options.",
    /* 444 */ "Select how you want to interpolate the sprite data from frame to frame. The compute option uses the "
              "GPU to interpolate the particle states between frames. Select no interpolation simply renders each "
              "frame without any interpolation.",
    /* 445 */ "Makes all color channels white which can make alpha blended particles look smoother and less "
              "textured. Leave unchecked to import as is.",
    /* 446 */ "Note that the Global Amount graph under Effect Attributes has values other then 1 which will affect the "
              "actual number of particles spawned in this emitter.",
    /* 447 */ "This is the default shape used by the editor and cannot be deleted. If it's not used in any "
              "emitters then it will not be saved with the library.",
    /* 448 */ "There are no unused shapes to clear.",
};
// The build stops unless the table holds exactly kTooltipSlotCount entries, here 449 for slots 0
// to 448. BuildTooltipTable indexes kTooltipTexts up to that constant, so this check keeps its
// loops inside the array. It also catches a lost comma: if the one after the text of slot 1 went
// missing, the compiler would join the literals of slots 1 and 2 and leave 448 entries. It can't
// notice two entries that changed places, and the numbers in the entry comments are not compared
// with anything.
static_assert(std::size(kTooltipTexts) == kTooltipSlotCount, "one text per tooltip slot");

}  // namespace

// Fills the vector that DrawSlotTooltip reads, in two passes over storage reserved up front. On
// success the count is 449 and no entry is null; on failure the count is 0. There is no state in
// between for a caller to handle. The vector receives only pointers to string literals, which live
// as long as the program, so no text is copied and the length of a text makes no difference here.
// A text added after slot 448 needs kTooltipSlotCount raised with it, and leaves the existing slot
// numbers as they are.
void Editor::BuildTooltipTable() {
    // This is the same member that DrawSlotTooltip reaches as editor->tooltips. The table belongs
    // to the editor object, so a build fills the slots for that one editor, while the texts behind
    // the pointers are shared.
    fyr_vector *table = &tooltips;
    // The order of the two conditions matters: reserve is called only when the capacity is too
    // small, and the branch is entered only if that call then fails. With a capacity of 0, 0 < 449
    // holds and storage is requested. With a capacity of 449 or more, the first test is already
    // false, so a repeated build writes over the entries in place and can't fail. The whole table
    // is reserved at once because the loops below write through a plain pointer and never grow the
    // vector.
    if (table->capacity < kTooltipSlotCount &&
        !fyr__vector_reserve<const char *>(table, fyr__vector_grow_capacity(table->capacity, kTooltipSlotCount))) {
        // Out of memory: an empty table shows no texts rather than writing past its storage.
        table->count = 0;
        // Leaving here is what keeps the loops from running, since they write 449 pointers
        // whatever the capacity is. The method returns no value, so a count of 0 is the only sign
        // of the failure. DrawSlotTooltip copes with it through its test slot < count: with a
        // count of 0 it fails for slot 0 and all higher ones, and the empty string is used. A
        // hovered control then still opens a tooltip, with the info icon but no words.
        return;
    }
    // The element type named here has to stay the same in the reserve call above, the data call
    // below and the vector_at call in DrawSlotTooltip. All of them treat an entry as one const
    // char pointer, so a change to what a slot stores must be made in all these places together.
    fyr__vector_set_type<const char *>(table);
    // The count is set directly instead of pushing entries one by one, so it covers all 449 slots
    // before any of them has been written in this build. That is allowed only because the capacity
    // was secured above and the loops below write every slot before the method returns. The count
    // is also the limit that DrawSlotTooltip checks a slot against: 448 is the last one looked up
    // in the table, and 449 gets the empty string.
    table->count = kTooltipSlotCount;
    // The pointer is taken after the reserve step, so it refers to the storage the vector has now
    // and not to what it had before growing. Nothing below may resize the vector while this
    // pointer is in use. The entries can be written through it, but the characters they point to
    // are const and must stay so, because they are string literals.
    const char **slots = fyr__vector_data<const char *>(table);
    // The first pass gives every slot a valid string before any real text is placed, so the second
    // pass can simply skip the slots without one. Without it, slots 189, 206 and 325 would keep
    // whatever the storage held before, and DrawSlotTooltip would pass that on as text. Its own
    // null check would not help, as leftover contents need not be null.
    for (u32 slot = 0; slot < kTooltipSlotCount; ++slot) slots[slot] = kNoText;
    // The second pass uses the same index for source and target, so the position in kTooltipTexts
    // becomes the slot number unchanged. It has to come after the first pass, which would
    // otherwise replace every text with the empty string.
    for (u32 slot = 0; slot < kTooltipSlotCount; ++slot) {
        // A null entry leaves the pointer from the first pass alone, so null never gets into the
        // table. For example, slot 188 changes from kNoText to its ribbon path text, slot 189 is
        // null and stays at kNoText, and slot 190 is replaced again. The null entries must stay in
        // kTooltipTexts even though they add no text: without the one at 189, the text of slot 190
        // and all those after it would move down by one and appear on the wrong controls.
        if (kTooltipTexts[slot]) slots[slot] = kTooltipTexts[slot];
    }
}

// Only the array of pointers has to be released. The entries point to string literals or to
// kNoText, which were never allocated, so there is nothing to free for each slot, and a text
// allocated at run time would need its own release before this call. Pointers into the array, such
// as the one BuildTooltipTable writes through, are no longer valid afterwards, while a text
// pointer read out of a slot earlier still is.
void Editor::FreeTooltipTable() { fyr__vector_free(&tooltips); }

}  // namespace fyr_editor
