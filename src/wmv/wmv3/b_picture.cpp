/*
 * Decodes the samples of a WMV3 B picture, which are predicted from an anchor before it, one after
 * it, or both. DecodeRow goes from left to right, and DecodeMacroblock reads the modes and
 * differentials, settles a vector for both directions, blends the predictions that the type uses
 * and adds the residual. The left and upper neighbours' vectors are the predictors, so they must
 * be stored before a macroblock is reached. Direct mode scales the vectors that the latest anchor
 * left in the workspace.
 */
#include <utility>

#include "wmv/wmv3/inter_layer.h"
#include "wmv/wmv3/pictures.h"

namespace quobrin::wmv {
namespace {

enum Direction { kForward, kBackward };

// The first two are the Direction that is used alone.
enum class BMvType { kForward, kBackward, kInterpolated, kDirect };

// Per macroblock and direction, the workspace keeps the vector that was coded, or else that of direct mode; zero for
// intra macroblocks.
class BPictureLayer final : public InterLayer {
 public:
  BPictureLayer(const PictureJob& job, const BitReader& bits)
      : InterLayer(job, bits),
        vectors_{job.work.blockMv.data(), job.work.mbMv.data()},
        predictorBounds_(VectorBounds::Touching(header_.geometry, VectorBounds::kBlock, VectorBounds::kBlock)),
        directBounds_(VectorBounds::Touching(header_.geometry, VectorBounds::kMacroblock, VectorBounds::kMacroblock)) {
    if (!deblocks_ || !job.sequence.earlyVariant) return;
    // Early encoders leave the left edge of block 1 alone, in the first column below the first row.
    for (int mbY = 1; mbY < mbRows_; ++mbY) work_.loopFilter[IndexOf({0, mbY})].left &= ~LeftCellsOf(1);
  }

 private:
  void DecodeRow(int mbY) override {
    for (MacroblockPosition mb{0, mbY}; mb.x < mbCols_; ++mb.x) DecodeMacroblock(mb);
  }

  void DecodeMacroblock(MacroblockPosition mb) {
    const int index = IndexOf(mb);
    const bool direct = header_.direct.Read(bits(), index);
    const bool skipped = header_.skipped.Read(bits(), index);
    // Neither a direct nor a skipped macroblock sends MVDATA. A direct one that is not skipped
    // counts as having coefficients, so its CBPCY is read below.
    MvData data = direct || skipped ? MvData{.hasCoefficients = !skipped} : DecodeMvData();
    if (data.intra) {
      vectors_[kForward][index] = vectors_[kBackward][index] = {};
      DecodeBlocks(mb, DecodeOneMvTail(mb, data));
      return;
    }

    const BMvType type = direct ? BMvType::kDirect : ReadBMvType();
    MotionVector differentials[2] = {data.differential, data.differential};
    // The first MVDATA is for the backward vector, and its coefficient flag means here that a
    // second one follows, for the forward vector. The flag of the second tells about the residual.
    // Without a second, the forward differential is zero and there is no residual.
    if (type == BMvType::kInterpolated) {
      data = data.hasCoefficients ? DecodeMvData() : MvData();
      if (data.intra) return reader_.Fail();
      differentials[kForward] = data.differential;
    }

    Blend blend = Blend::kPut;
    for (const Direction direction : {kForward, kBackward}) {
      // Both directions are stored whatever the type, as the neighbours predict from both. A
      // macroblock of type kForward keeps the direct vector as its backward one, but makes no
      // prediction from it.
      const bool coded = type == BMvType::kInterpolated || type == static_cast<BMvType>(direction);
      MotionVector mv = coded ? PredictBVector(mb, direction) : DirectVector(mb, direction);
      if (coded && !skipped) mv = AddDifferential(mv, differentials[direction]);
      vectors_[direction][index] = mv;
      if (coded || direct) Predict(std::exchange(blend, Blend::kAverage), direction, mb, mv);
    }
    if (data.hasCoefficients) DecodeBlocks(mb, DecodeOneMvTail(mb, data));
  }

  BMvType ReadBMvType() {
    enum Code { kNearer, kFurther, kBoth };
    const int code = ReadTernary(bits());
    if (code == kBoth) return BMvType::kInterpolated;
    // At exactly half the distance, code 0 means backward.
    const bool forwardIsNearer = header_.bFraction < kBFractionOne / 2;
    return (code == kNearer) == forwardIsNearer ? BMvType::kForward : BMvType::kBackward;
  }

  // The backward anchor's vector in proportion to the distance, rounded to the picture's precision: SMPTE 421M 8.4.5.
  MotionVector DirectVector(MacroblockPosition mb, Direction direction) const {
    const MotionVector colocated = work_.directVectors[IndexOf(mb)];
    const int fraction = header_.bFraction - (direction == kBackward ? kBFractionOne : 0);
    const auto scale = [&](int component) {
      // A fraction of 64 turns 10 into 2 * (895 >> 9) = 2 here, and into 768 >> 8 = 3 in the other
      // modes. The doubling keeps the result on half samples.
      return header_.mvMode == MvMode::kHalfPelBilinear ? 2 * ((fraction * component + 255) >> 9)
                                                        : (fraction * component + 128) >> 8;
    };
    return directBounds_.PullBack(MotionVector(scale(colocated.x()), scale(colocated.y())), mb);
  }

  MotionVector PredictBVector(MacroblockPosition mb, Direction direction) const {
    const MotionVector* const own = vectors_[direction] + IndexOf(mb);
    const MotionVector left = mb.x > 0 ? own[-1] : MotionVector();
    // The top row has no upper candidates, so the left vector stands in for the median.
    if (mb.y == 0) return predictorBounds_.PullBack(left, mb);
    const MotionVector* const top = own - mbCols_;
    const int diagonal = OneMvDiagonal(mb.x, 1);
    return predictorBounds_.PullBack(Median3(top[0], top[diagonal], left), mb);
  }

  void Predict(Blend blend, Direction direction, MacroblockPosition mb, MotionVector mv) {
    const Planes& reference = direction == kForward ? job_.forward : job_.backward;
    // The stored vector stays as it was; the pulled back one reads the samples, and chroma derives
    // its own from that.
    mv = lumaBounds_.PullBack(mv, mb);
    PredictLuma(blend, reference, mb, mv);
    PredictChroma(blend, reference, mb, ChromaVector(mv, job_.sequence.fastUvMc), fractionMask_);
  }

  MotionVector* const vectors_[2];
  const VectorBounds predictorBounds_;  // At half the scale of the vectors.
  const VectorBounds directBounds_;
};

}  // namespace

bool DecodeWmv3BPicture(const PictureJob& job, BitReader& bits) { return BPictureLayer(job, bits).DecodePicture(bits); }

}  // namespace quobrin::wmv
