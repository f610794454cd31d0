#pragma once
// Where the well-known cost variables sit in a costing-step set's value
// arrays. The one list below makes the record's entries, their start at -1
// and the matching against a variable set's identifiers, so the three can
// never drift apart. An entry stays -1 when the side's variable database has
// no variable of that name; reading or writing through it raises an error
// that names the variable (TCostingSteps::Var).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quor {

// R(entry, identifier): an entry whose identifier differs from its name;
// S(entry): an entry named as its identifier. In the record's order.
#define QUOR_CUSTOM_VAR_IDXS(R, S) \
    R(EP, numb_ep) R(Pws_Cct, pws_cct) R(P_Fail, p_fail) S(num_lsl_replace) \
    R(Meet_Lslr_Goal, meet_lslr_goal) R(Pws_first_ale, pws_first_ale) R(Pws_sw, pws_sw) R(Pws_gw, pws_gw) \
    R(Pws_pop, pws_pop) R(Numb_hh, numb_hh) S(p_sal_one) S(p_sal_two) S(p_sal_three) S(p_adjust_cct_sal) \
    S(p_wqp_chng) S(p_wqp_chng_adj) S(p_nonagg) S(p_copper_agg_adj) S(p_source_chng) \
    S(p_adjust_cct_source_chng) S(p_cct_guide_apply) S(p_cct_guid_chng) S(p_treat_change) \
    S(p_adjust_cct_treat_chng) S(p_source_sig) S(p_install_cct_sal) S(p_lead_agg) S(p_lead_agg_inst) \
    S(p_copper_agg_inst) S(p_install_cct_source_chng) S(p_install_cct_treat_chng) S(p_lsl) S(perc_lsl) \
    S(pp_lsl_replaced_one) S(pp_lsl_replaced_two) S(pp_lsl_replaced_three) S(lslr_goal_one) \
    S(lslr_goal_two) S(lslr_goal_three) S(p_inventory) S(p_tap_nine) S(p_tap_annual) S(p_tap_triennial) \
    S(p_spec_req) S(p_wqp_annual) S(p_wqp_triennial) S(p_wqp_six_red) S(p_b3) S(p_copper_ale) \
    S(p_adjust_cct_copper) S(p_lead_ale) S(p_install_cct_copper) S(fail_nm_1_2_3) S(fail_nm_4) S(fail_nm_5) \
    S(fail_nm_6) S(fail_nm_7) S(fail_nm_8_9_10) S(hh_remain_lsl) S(b_wqp_chng_adj) S(b_copper_agg_adj) \
    S(b_adjust_cct_source_chng) S(b_cct_guid_chng) S(b_adjust_cct_treat_chng) S(b_lead_agg_inst) \
    S(b_copper_agg_inst) S(b_install_cct_source_chng) S(b_install_cct_treat_chng) S(b_adjust_cct_copper) \
    S(b_install_cct_lead_ale) S(b_install_cct_copper_ale) S(b_install_cct_treat) S(cct_existing_cost) \
    S(cct_modify_cost) S(cct_install_cost) S(cct_findfix_cost) S(cct_modify_cost_umra) \
    S(cct_install_cost_umra) S(cct_findfix_cost_umra) S(cct_modify_cost_umra_om) \
    S(cct_install_cost_umra_om) S(cct_findfix_cost_umra_om) S(cct_modify_cost_p) S(cct_install_cost_p) \
    S(cct_findfix_cost_p) S(pbaseph) S(pbasepo4) S(pbasephpo4) S(baselinepo4dose) S(baselineph_w) \
    S(baselineph_wo) S(targetph) S(targetpo4) S(hh_consumption) S(b_adjust_cct_sal_p1) \
    S(b_adjust_cct_sal_p2) S(b_adjust_cct_sal_p3) S(b_install_cct_sal_p1) S(b_install_cct_sal_p2) \
    S(b_install_cct_sal_p3) S(p_lead_ale_one) S(p_lead_ale_two) S(p_lead_ale_three) \
    S(b_adjust_cct_lead_plat_1) S(b_adjust_cct_lead_plat_2) S(b_adjust_cct_lead_plat_3) \
    S(b_copper_agg_adj_plat) S(b_adjust_cct_source_chng_plat) S(b_adjust_cct_treat_chng_plat) \
    S(b_install_cct_lead_plat_1) S(b_install_cct_lead_plat_2) S(b_install_cct_lead_plat_3) \
    S(b_copper_agg_inst_plat) S(pp_lslr_partial) S(pp_lslr_paper) S(p_green_cct_adjust) \
    S(p_green_cct_install) S(b_modify_cct_50_lsl) S(b_install_cct_50_lsl) S(b_adjust_cct_lead_green_1) \
    S(b_adjust_cct_lead_green_2) S(b_adjust_cct_lead_green_3) S(b_install_cct_lead_green_1) \
    S(b_install_cct_lead_green_2) S(b_install_cct_lead_green_3) S(adjust_cct) S(install_cct) \
    S(b_copper_agg_adj_green) S(b_copper_agg_inst_green) S(b_install_cct_source_chng_green) \
    S(b_adjust_cct_source_chng_green) S(b_install_cct_treat_chng_green) S(b_adjust_cct_treat_chng_green) \
    S(num_hh_per_connect) S(pws_fail) S(lslr_green_rate) S(b_cct_guid_chng_five) \
    S(b_install_cct_lead_ale_one) S(b_install_cct_lead_ale_two) S(b_install_cct_lead_ale_three) \
    S(p_sanit_surv_chng) S(b_cct_sanitary_survey) S(p_ss_cct_guide_apply) S(pp_quor_test) \
    S(pp_quor_test_yes) S(num_lsl_paper) S(dist_lead_base_bin1) S(dist_lead_base_bin2) \
    S(dist_lead_base_bin3) S(bin_distr) S(p_bin3_nonzero) S(pp_lsl_replaced_vol_goal) \
    S(pp_lsl_replaced_vol_pct) S(rnd_p90_error) S(b_modify_cct) S(b_install_cct) S(b_install_pou) \
    S(system_pou) S(b_modify_cct_mc) S(b_install_cct_mc) S(numb_reduced_tap) S(numb_samp_customer) \
    S(pp_above_al_bin_one) S(pp_above_al_bin_two) S(pp_above_al_bin_three) S(b_findfix) S(b_lslr_study) \
    S(b_pou_study) S(b_lslr_mand) S(b_lslr_vol) S(b_lslr_requested) S(school_1a) S(school_1b) S(school_3a) \
    S(school_3b) S(school_3c) S(school_3d) S(school_5a) S(school_5b) S(post_cct_p90_bin1) \
    S(post_cct_p90_bin2) S(post_ff_p90_bin1) S(post_ff_p90_bin2) S(p_cct_study) S(b_cct_study_install) \
    S(b_cct_study_rec_install) S(b_state_cct_treatment_install) S(b_cct_study_mod) S(b_cct_study_rec_mod) \
    S(b_state_cct_treatment_mod) S(fail_nm1) S(fail_nm2) S(num_vol_leadtap_samples_per_k) \
    S(p_vol_leadtap_prog) S(hrs_act_wqp_op) S(cost_act_wqp) S(rate_op) S(b_cct_study_rec_mod_tl) \
    S(b_cct_study_mod_tl) S(b_modify_cct_tl) S(b_state_cct_treatment_mod_tl) S(b_cct_study_rec_mod_al) \
    S(b_cct_study_mod_al) S(b_modify_cct_al) S(b_state_cct_treatment_mod_al) S(numb_wqp_sites_added) \
    S(numb_wqp_sites_added_prev) S(pp_overlap_find_fix) S(numb_reduced_wqp) S(numb_enhance_wqp) \
    S(num_lsl_requested) S(pp_cust_init_lslr) S(annual_pou_cost_hh) S(numb_second_schools_pub) \
    S(numb_elem_schools_pub) S(numb_second_schools_priv) S(numb_elem_schools_priv) S(numb_daycares) \
    S(p_grandfather_opt_pub) S(p_grandfather_opt_priv) S(p_grandfather_mand_pub) S(p_grandfather_mand_priv) \
    S(p_grandfather_opt_child) S(p_grandfather_mand_child) S(b_state_one) S(b_state_two) \
    S(num_paper_remain) S(num_lsl_remain)

struct TCustomVarIdxs {
#define QUOR_CVI_FIELD(entry, ...) int32_t entry = -1;
    QUOR_CUSTOM_VAR_IDXS(QUOR_CVI_FIELD, QUOR_CVI_FIELD)
#undef QUOR_CVI_FIELD

    using Member = int32_t TCustomVarIdxs::*;
    struct Entry {
        Member member;
        std::string_view entry;       // the field's name
        std::string_view identifier;  // the variable's identifier, matched exactly
    };
    static constexpr int32_t Count = 228;
    static std::span<const Entry> Entries();

    // Every entry := -1.
    void Reset();
    // The entry whose identifier equals `identifier` (same case) := index.
    // False when no entry has that identifier.
    bool Match(std::string_view identifier, int32_t index);
    // The identifier of an entry, for messages.
    static std::string_view IdentifierOf(Member member);
};

}  // namespace quor
