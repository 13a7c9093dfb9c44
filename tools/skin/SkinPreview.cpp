/*
 * Builds the preview pictures of the two pages. It renders the page bitmap and each state image
 * through the skin table, then copies them onto a fresh canvas: first the page, then for each
 * control of the layout the piece of a state image or the sample text the editor would show there.
 * blit does every copy in 1x coordinates, boxText prints the texts, and compose walks the control
 * list once in table order.
 */
#include "SkinPreview.h"

#include "KnobStrip.h"
#include "SkinLayout.h"
#include "SkinPalette.h"
#include "SkinTable.h"

#include <cmath>

namespace skin {
namespace {

// Copies the w x h rectangle at (sx, sy) of a bitmap drawn at the canvas's scale to (dx, dy);
// all in 1x pixels.
void blit(SkinCanvas_c& to, const SkinCanvas_c& from, double sx, double sy, double w, double h, double dx,
          double dy) {
    // The clip keeps the copy inside the destination rectangle. The translation puts the source
    // point (sx, sy) on (dx, dy). The downscale maps the source surface, made at the canvas's
    // scale, back onto 1x units.
    cairo_t* cr = to.cr();
    cairo_save(cr);
    cairo_rectangle(cr, dx, dy, w, h);
    cairo_clip(cr);
    cairo_translate(cr, dx - sx, dy - sy);
    cairo_scale(cr, 1.0 / to.scale(), 1.0 / to.scale());
    cairo_set_source_surface(cr, from.surface(), 0, 0);
    // Nearest filtering copies whole pixels, so no pixel is blended with its neighbours even where
    // a position is not whole.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
}

std::unique_ptr<SkinCanvas_c> render(int id, int scale, const SkinFonts_c& fonts) {
    // Each call draws the image afresh, so compose renders each image once before its loop rather
    // than once per control.
    return renderSkinImage(*findSkinImage(id), scale, fonts);
}

// The editor's text, centred in the box: 11 px, 12 px in the taller preset lines.
void boxText(SkinCanvas_c& c, const SkinControl& ctl, const Rgb& colour) {
    // A 13-high menu gets 12 px and a 13-high display 11 px. Putting the baseline 0.35 of the size
    // below the centre makes the letters sit about midway in the box.
    double size = ctl.box.h >= 13 && ctl.kind == ControlKind::Menu ? 12 : 11;
    TextStyle s{Face::Regular, size, 0, colour};
    c.text(ctl.sample, ctl.box.x + ctl.box.w / 2, ctl.box.y + ctl.box.h / 2 + size * 0.35, Align::Centre, s,
           TextRole::Caption);
}

// Copies the page bitmap, then every control's look over it.
std::unique_ptr<SkinCanvas_c> compose(int pageId, std::span<const SkinControl> controls, int scale,
                                      const SkinFonts_c& fonts) {
    auto page = render(pageId, scale, fonts);
    auto out = std::make_unique<SkinCanvas_c>(page->width(), page->height(), scale, false, fonts);
    blit(*out, *page, 0, 0, page->width(), page->height(), 0, 0);
    auto strip = render(zelka_layout::kKnobStrip, scale, fonts);
    auto radio = render(zelka_layout::kFilterTypeBitmap, scale, fonts);
    auto glide = render(zelka_layout::kGlideModeBitmap, scale, fonts);
    auto lamp = render(zelka_layout::kLampBitmap, scale, fonts);
    auto learn = render(zelka_layout::kEcsBitmap, scale, fonts);
    auto zoom = render(zelka_layout::kZoomBitmap, scale, fonts);
    int knobs = 0;
    for (const SkinControl& ctl : controls) {
        const Box& b = ctl.box;
        switch (ctl.kind) {
        case ControlKind::Knob: {
            // Values spread over the range, frames picked as the editor picks them.
            double v = std::fmod(0.137 + 0.29 * knobs++, 1.0);
            // Trace: the first knob takes 0.137 and is forced to 0. The second takes 0.427 and is
            // forced to 1. The third shows 0.717, and the fourth fmod(1.007, 1) = 0.007, so both
            // ends of the strip always appear.
            if (knobs == 1) v = 0;
            if (knobs == 2) v = 1;
            // The 0.001 stops a product just below a whole number from landing one frame short.
            // Frame n sits in column n / kKnobRows and row n % kKnobRows of the strip.
            int n = static_cast<int>((kKnobFrames - 1) * v + 0.001);
            blit(*out, *strip, n / kKnobRows * kKnobSize, n % kKnobRows * kKnobSize, kKnobSize, kKnobSize, b.x,
                 b.y);
            break;
        }
        case ControlKind::Radio:
            // Every button off, then the second one on.
            blit(*out, *radio, 0, 0, b.w, b.h, b.x, b.y);
            // Copies the second quarter from the lower, lit row. The quarter width treats the
            // radio image as four buttons side by side.
            blit(*out, *radio, b.w / 4, b.h, b.w / 4, b.h, b.x + b.w / 4, b.y);
            break;
        // Source y of 2 * b.h picks the third state from the top of the column.
        case ControlKind::StateButton: blit(*out, *glide, 0, 2 * b.h, b.w, b.h, b.x, b.y); break;
        // Source y of b.h picks the lower state, which drawLampStates draws lit.
        case ControlKind::Lamp: blit(*out, *lamp, 0, b.h, b.w, b.h, b.x, b.y); break;
        case ControlKind::LearnButton: blit(*out, *learn, 0, 0, b.w, b.h, b.x, b.y); break;
        case ControlKind::Menu:
        case ControlKind::Display: boxText(*out, ctl, palette::kEditorText); break;
        case ControlKind::VersionText: boxText(*out, ctl, rgb(0, 0, 0)); break;
        case ControlKind::HitArea: break;
        case ControlKind::ZoomSwitch: blit(*out, *zoom, 0, 0, b.w, b.h, b.x, b.y); break;
        }
    }
    return out;
}
}  // namespace

std::unique_ptr<SkinCanvas_c> renderEditPreview(int scale, const SkinFonts_c& fonts) {
    return compose(zelka_layout::kMainBitmap, editPageControls(), scale, fonts);
}

std::unique_ptr<SkinCanvas_c> renderBackPreview(int scale, const SkinFonts_c& fonts) {
    return compose(zelka_layout::kBackBitmap, backPageControls(), scale, fonts);
}

}  // namespace skin
