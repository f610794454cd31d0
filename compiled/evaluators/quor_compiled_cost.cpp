// quor_compiled_cost.cpp: the compiled evaluators, written by quor_precompile from the two costing-logic workbooks; do not edit, generate it again.
//
// The compiled evaluators of the baseline and the option costing-logic
// workbook: every step of a book is a few lines of straight arithmetic on the
// fields of the book's variables record, computed in long double and stored
// as double. The generator fills in its markers and the step counts;
// everything else is copied as it stands.
#include <memory>
#include <string>

#include "compiled/quor_compiled_cost.h"
#include "platform/numtext.h"

namespace quor {

namespace {

using LD = long double;

constexpr int kStepCountBaseline = 53;
constexpr int kStepCountOption = 102;
constexpr int kStoreUpperBound = 102;
constexpr int kNumVarsBaseline = 83;
constexpr int kNumVarsOption = 139;

// Every index the step code writes is below its book's step count.
static_assert(kStepCountBaseline <= kStoreUpperBound && kStepCountOption <= kStoreUpperBound,
              "a book has more steps than the stores hold");

const CompiledCostStamp kStamp{"data/Baseline_costing_inputs.xlsx", "data/CWS_Brevik_costing_inputs.xlsx", "2026-12-14 20:02:37"};

const CompiledCostBookInfo kBookBaseline{"BASELINE", "data/Baseline_costing_inputs.xlsx", kStepCountBaseline, kNumVarsBaseline,
                                         CompiledCostFingerprint{53, {0, 1, 2, 3, 4, 5}, 0x092e9ef5a88ad608ull}};
const CompiledCostBookInfo kBookOption{"OPTION", "data/CWS_Brevik_costing_inputs.xlsx", kStepCountOption, kNumVarsOption,
                                       CompiledCostFingerprint{102, {2, 3, 4, 6, 7, 8, 9, 100}, 0x13bc8b6f43113f19ull}};

[[maybe_unused]] void dumpLine(std::string& s, const char* name, double value) {
    s += name;
    s += ": ";
    s += formatGeneral(value, processNumberFormat().decimalSeparator);
    s += "\r\n";
}

}  // namespace

// The working copies of the baseline book's variables, then the bindings.
struct _VariablesRecBASELINE {
    double qv_b_adjust_cct_copper = 0.0;
    double qv_b_adjust_cct_source_chng = 0.0;
    double qv_b_adjust_cct_treat_chng = 0.0;
    double qv_b_cct_study_install = 0.0;
    double qv_b_cct_study_rec_install = 0.0;
    double qv_b_cct_study_rec_mod = 0.0;
    double qv_b_install_cct = 0.0;
    double qv_b_install_cct_mc = 0.0;
    double qv_b_install_cct_source_chng = 0.0;
    double qv_b_install_cct_treat_chng = 0.0;
    double qv_b_lslr_mand = 0.0;
    double qv_b_lslr_study = 0.0;
    double qv_b_modify_cct = 0.0;
    double qv_b_state_cct_treatment_install = 0.0;
    double qv_cct_existing_cost = 0.0;
    double qv_cct_findfix_cost = 0.0;
    double qv_cct_findfix_cost_umra = 0.0;
    double qv_cct_findfix_cost_umra_om = 0.0;
    double qv_cct_install_cost = 0.0;
    double qv_cct_install_cost_p = 0.0;
    double qv_cct_install_cost_umra = 0.0;
    double qv_cct_install_cost_umra_om = 0.0;
    double qv_cct_modify_cost = 0.0;
    double qv_cct_modify_cost_p = 0.0;
    double qv_cct_modify_cost_umra = 0.0;
    double qv_cct_modify_cost_umra_om = 0.0;
    double qv_cost_cct_study_large = 0.0;
    double qv_cost_cct_study_small = 0.0;
    double qv_cost_commercial_lab = 0.0;
    double qv_cost_lslr_flush_kit = 0.0;
    double qv_cost_lslr_hh = 0.0;
    double qv_cost_lslr_system = 0.0;
    double qv_cost_pe_mailing = 0.0;
    double qv_cost_pickup_samp = 0.0;
    double qv_cost_postage = 0.0;
    double qv_cost_source_lab = 0.0;
    double qv_cost_tap_lab = 0.0;
    double qv_cost_wqp_lab = 0.0;
    double qv_hh_remain_lsl = 0.0;
    double qv_hrs_admin_certify = 0.0;
    double qv_hrs_admin_posting = 0.0;
    double qv_hrs_admin_record = 0.0;
    double qv_hrs_admin_report = 0.0;
    double qv_hrs_cct_recommend = 0.0;
    double qv_hrs_cct_study = 0.0;
    double qv_hrs_lslr_notice = 0.0;
    double qv_hrs_lslr_plan = 0.0;
    double qv_hrs_notice_letter = 0.0;
    double qv_hrs_pe_prep = 0.0;
    double qv_hrs_source_sample = 0.0;
    double qv_hrs_state_admin = 0.0;
    double qv_hrs_state_data = 0.0;
    double qv_hrs_state_review_cct = 0.0;
    double qv_hrs_state_review_tap = 0.0;
    double qv_hrs_tap_sample = 0.0;
    double qv_hrs_tap_site_plan = 0.0;
    double qv_hrs_wqp_sample = 0.0;
    double qv_num_lsl_replace = 0.0;
    double qv_numb_ep = 0.0;
    double qv_numb_ha = 0.0;
    double qv_numb_hh = 0.0;
    double qv_numb_quor_other_org = 0.0;
    double qv_numb_samp_customer = 0.0;
    double qv_numb_tap_samples = 0.0;
    double qv_numb_tap_samples_reduced = 0.0;
    double qv_numb_wqp_samples = 0.0;
    double qv_p_copper_ale = 0.0;
    double qv_p_lead_ale = 0.0;
    double qv_p_lsl = 0.0;
    double qv_p_source_chng = 0.0;
    double qv_p_tap_annual = 0.0;
    double qv_p_tap_nine = 0.0;
    double qv_p_tap_triennial = 0.0;
    double qv_p_wqp_triennial = 0.0;
    double qv_pp_copper_share = 0.0;
    double qv_pp_hh_return_samp = 0.0;
    double qv_pp_lslr_partial = 0.0;
    double qv_pp_om_share = 0.0;
    double qv_pws_cct = 0.0;
    double qv_pws_large = 0.0;
    double qv_pws_pop = 0.0;
    double qv_rate_js = 0.0;
    double qv_rate_op = 0.0;
    const double* qp_b_adjust_cct_copper = nullptr;
    const double* qp_b_adjust_cct_source_chng = nullptr;
    const double* qp_b_adjust_cct_treat_chng = nullptr;
    const double* qp_b_cct_study_install = nullptr;
    const double* qp_b_cct_study_rec_install = nullptr;
    const double* qp_b_cct_study_rec_mod = nullptr;
    const double* qp_b_install_cct = nullptr;
    const double* qp_b_install_cct_mc = nullptr;
    const double* qp_b_install_cct_source_chng = nullptr;
    const double* qp_b_install_cct_treat_chng = nullptr;
    const double* qp_b_lslr_mand = nullptr;
    const double* qp_b_lslr_study = nullptr;
    const double* qp_b_modify_cct = nullptr;
    const double* qp_b_state_cct_treatment_install = nullptr;
    const double* qp_cct_existing_cost = nullptr;
    const double* qp_cct_findfix_cost = nullptr;
    const double* qp_cct_findfix_cost_umra = nullptr;
    const double* qp_cct_findfix_cost_umra_om = nullptr;
    const double* qp_cct_install_cost = nullptr;
    const double* qp_cct_install_cost_p = nullptr;
    const double* qp_cct_install_cost_umra = nullptr;
    const double* qp_cct_install_cost_umra_om = nullptr;
    const double* qp_cct_modify_cost = nullptr;
    const double* qp_cct_modify_cost_p = nullptr;
    const double* qp_cct_modify_cost_umra = nullptr;
    const double* qp_cct_modify_cost_umra_om = nullptr;
    const double* qp_cost_cct_study_large = nullptr;
    const double* qp_cost_cct_study_small = nullptr;
    const double* qp_cost_commercial_lab = nullptr;
    const double* qp_cost_lslr_flush_kit = nullptr;
    const double* qp_cost_lslr_hh = nullptr;
    const double* qp_cost_lslr_system = nullptr;
    const double* qp_cost_pe_mailing = nullptr;
    const double* qp_cost_pickup_samp = nullptr;
    const double* qp_cost_postage = nullptr;
    const double* qp_cost_source_lab = nullptr;
    const double* qp_cost_tap_lab = nullptr;
    const double* qp_cost_wqp_lab = nullptr;
    const double* qp_hh_remain_lsl = nullptr;
    const double* qp_hrs_admin_certify = nullptr;
    const double* qp_hrs_admin_posting = nullptr;
    const double* qp_hrs_admin_record = nullptr;
    const double* qp_hrs_admin_report = nullptr;
    const double* qp_hrs_cct_recommend = nullptr;
    const double* qp_hrs_cct_study = nullptr;
    const double* qp_hrs_lslr_notice = nullptr;
    const double* qp_hrs_lslr_plan = nullptr;
    const double* qp_hrs_notice_letter = nullptr;
    const double* qp_hrs_pe_prep = nullptr;
    const double* qp_hrs_source_sample = nullptr;
    const double* qp_hrs_state_admin = nullptr;
    const double* qp_hrs_state_data = nullptr;
    const double* qp_hrs_state_review_cct = nullptr;
    const double* qp_hrs_state_review_tap = nullptr;
    const double* qp_hrs_tap_sample = nullptr;
    const double* qp_hrs_tap_site_plan = nullptr;
    const double* qp_hrs_wqp_sample = nullptr;
    const double* qp_num_lsl_replace = nullptr;
    const double* qp_numb_ep = nullptr;
    const double* qp_numb_ha = nullptr;
    const double* qp_numb_hh = nullptr;
    const double* qp_numb_quor_other_org = nullptr;
    const double* qp_numb_samp_customer = nullptr;
    const double* qp_numb_tap_samples = nullptr;
    const double* qp_numb_tap_samples_reduced = nullptr;
    const double* qp_numb_wqp_samples = nullptr;
    const double* qp_p_copper_ale = nullptr;
    const double* qp_p_lead_ale = nullptr;
    const double* qp_p_lsl = nullptr;
    const double* qp_p_source_chng = nullptr;
    const double* qp_p_tap_annual = nullptr;
    const double* qp_p_tap_nine = nullptr;
    const double* qp_p_tap_triennial = nullptr;
    const double* qp_p_wqp_triennial = nullptr;
    const double* qp_pp_copper_share = nullptr;
    const double* qp_pp_hh_return_samp = nullptr;
    const double* qp_pp_lslr_partial = nullptr;
    const double* qp_pp_om_share = nullptr;
    const double* qp_pws_cct = nullptr;
    const double* qp_pws_large = nullptr;
    const double* qp_pws_pop = nullptr;
    const double* qp_rate_js = nullptr;
    const double* qp_rate_op = nullptr;
};

// The working copies of the option book's variables, then the bindings.
struct _VariablesRecOPTION {
    double qv_annual_pou_cost_hh = 0.0;
    double qv_b_cct_study_install = 0.0;
    double qv_b_cct_study_mod_al = 0.0;
    double qv_b_cct_study_mod_tl = 0.0;
    double qv_b_cct_study_rec_install = 0.0;
    double qv_b_cct_study_rec_mod = 0.0;
    double qv_b_findfix = 0.0;
    double qv_b_install_cct = 0.0;
    double qv_b_install_cct_mc = 0.0;
    double qv_b_install_pou = 0.0;
    double qv_b_lslr_mand = 0.0;
    double qv_b_lslr_requested = 0.0;
    double qv_b_lslr_study = 0.0;
    double qv_b_lslr_vol = 0.0;
    double qv_b_modify_cct = 0.0;
    double qv_b_modify_cct_al = 0.0;
    double qv_b_modify_cct_mc = 0.0;
    double qv_b_modify_cct_tl = 0.0;
    double qv_b_pou_study = 0.0;
    double qv_b_state_cct_treatment_mod_al = 0.0;
    double qv_b_state_cct_treatment_mod_tl = 0.0;
    double qv_b_state_one = 0.0;
    double qv_b_state_two = 0.0;
    double qv_cct_existing_cost = 0.0;
    double qv_cct_findfix_cost = 0.0;
    double qv_cct_findfix_cost_p = 0.0;
    double qv_cct_findfix_cost_umra = 0.0;
    double qv_cct_findfix_cost_umra_om = 0.0;
    double qv_cct_install_cost = 0.0;
    double qv_cct_install_cost_p = 0.0;
    double qv_cct_install_cost_umra = 0.0;
    double qv_cct_install_cost_umra_om = 0.0;
    double qv_cct_modify_cost = 0.0;
    double qv_cct_modify_cost_p = 0.0;
    double qv_cct_modify_cost_umra = 0.0;
    double qv_cct_modify_cost_umra_om = 0.0;
    double qv_cost_cct_study_large = 0.0;
    double qv_cost_cct_study_small = 0.0;
    double qv_cost_commercial_lab = 0.0;
    double qv_cost_inventory_check = 0.0;
    double qv_cost_inventory_per_conn = 0.0;
    double qv_cost_lslr_excavation = 0.0;
    double qv_cost_lslr_flush_kit = 0.0;
    double qv_cost_lslr_hh = 0.0;
    double qv_cost_lslr_system = 0.0;
    double qv_cost_paper_check = 0.0;
    double qv_cost_pe_mailing = 0.0;
    double qv_cost_pickup_samp = 0.0;
    double qv_cost_postage = 0.0;
    double qv_cost_source_lab = 0.0;
    double qv_cost_tap_lab = 0.0;
    double qv_cost_wqp_lab = 0.0;
    double qv_fail_nm1 = 0.0;
    double qv_fail_nm2 = 0.0;
    double qv_hh_remain_lsl = 0.0;
    double qv_hrs_admin_certify = 0.0;
    double qv_hrs_admin_posting = 0.0;
    double qv_hrs_admin_record = 0.0;
    double qv_hrs_admin_report = 0.0;
    double qv_hrs_admin_training = 0.0;
    double qv_hrs_cct_recommend = 0.0;
    double qv_hrs_cct_routine = 0.0;
    double qv_hrs_cct_study = 0.0;
    double qv_hrs_inventory = 0.0;
    double qv_hrs_lslr_notice = 0.0;
    double qv_hrs_lslr_plan = 0.0;
    double qv_hrs_lslr_report = 0.0;
    double qv_hrs_notice_letter = 0.0;
    double qv_hrs_pe_prep = 0.0;
    double qv_hrs_pou_admin = 0.0;
    double qv_hrs_school_followup = 0.0;
    double qv_hrs_school_sample = 0.0;
    double qv_hrs_source_review = 0.0;
    double qv_hrs_source_sample = 0.0;
    double qv_hrs_state_admin = 0.0;
    double qv_hrs_state_data = 0.0;
    double qv_hrs_state_inventory = 0.0;
    double qv_hrs_state_plan_review = 0.0;
    double qv_hrs_state_review_cct = 0.0;
    double qv_hrs_state_review_tap = 0.0;
    double qv_hrs_state_school = 0.0;
    double qv_hrs_tap_sample = 0.0;
    double qv_hrs_tap_site_plan = 0.0;
    double qv_hrs_wqp_sample = 0.0;
    double qv_num_lsl_paper = 0.0;
    double qv_num_lsl_remain = 0.0;
    double qv_num_lsl_replace = 0.0;
    double qv_num_lsl_requested = 0.0;
    double qv_num_vol_leadtap_samples_per_k = 0.0;
    double qv_numb_conn = 0.0;
    double qv_numb_daycares = 0.0;
    double qv_numb_elem_schools_priv = 0.0;
    double qv_numb_elem_schools_pub = 0.0;
    double qv_numb_ep = 0.0;
    double qv_numb_ha = 0.0;
    double qv_numb_hh = 0.0;
    double qv_numb_quor_other_org = 0.0;
    double qv_numb_reduced_tap = 0.0;
    double qv_numb_reduced_wqp = 0.0;
    double qv_numb_samp_customer = 0.0;
    double qv_numb_second_schools_priv = 0.0;
    double qv_numb_second_schools_pub = 0.0;
    double qv_numb_tap_samples = 0.0;
    double qv_numb_tap_samples_reduced = 0.0;
    double qv_numb_wqp_samples = 0.0;
    double qv_numb_wqp_sites_added = 0.0;
    double qv_numb_wqp_sites_added_prev = 0.0;
    double qv_p_copper_ale = 0.0;
    double qv_p_inventory = 0.0;
    double qv_p_lead_ale = 0.0;
    double qv_p_lsl = 0.0;
    double qv_p_source_chng = 0.0;
    double qv_p_source_sig = 0.0;
    double qv_p_spec_req = 0.0;
    double qv_p_tap_annual = 0.0;
    double qv_p_tap_nine = 0.0;
    double qv_p_tap_triennial = 0.0;
    double qv_p_vol_leadtap_prog = 0.0;
    double qv_p_wqp_annual = 0.0;
    double qv_p_wqp_six_red = 0.0;
    double qv_pp_above_al_bin_one = 0.0;
    double qv_pp_hh_return_samp = 0.0;
    double qv_pp_inventory_unknown = 0.0;
    double qv_pp_lsl_replaced_vol_goal = 0.0;
    double qv_pp_lslr_partial = 0.0;
    double qv_pws_cct = 0.0;
    double qv_pws_large = 0.0;
    double qv_pws_pop = 0.0;
    double qv_rate_js = 0.0;
    double qv_rate_op = 0.0;
    double qv_school_1a = 0.0;
    double qv_school_1b = 0.0;
    double qv_school_3a = 0.0;
    double qv_school_3b = 0.0;
    double qv_school_3c = 0.0;
    double qv_school_3d = 0.0;
    double qv_school_5a = 0.0;
    double qv_school_5b = 0.0;
    double qv_system_pou = 0.0;
    const double* qp_annual_pou_cost_hh = nullptr;
    const double* qp_b_cct_study_install = nullptr;
    const double* qp_b_cct_study_mod_al = nullptr;
    const double* qp_b_cct_study_mod_tl = nullptr;
    const double* qp_b_cct_study_rec_install = nullptr;
    const double* qp_b_cct_study_rec_mod = nullptr;
    const double* qp_b_findfix = nullptr;
    const double* qp_b_install_cct = nullptr;
    const double* qp_b_install_cct_mc = nullptr;
    const double* qp_b_install_pou = nullptr;
    const double* qp_b_lslr_mand = nullptr;
    const double* qp_b_lslr_requested = nullptr;
    const double* qp_b_lslr_study = nullptr;
    const double* qp_b_lslr_vol = nullptr;
    const double* qp_b_modify_cct = nullptr;
    const double* qp_b_modify_cct_al = nullptr;
    const double* qp_b_modify_cct_mc = nullptr;
    const double* qp_b_modify_cct_tl = nullptr;
    const double* qp_b_pou_study = nullptr;
    const double* qp_b_state_cct_treatment_mod_al = nullptr;
    const double* qp_b_state_cct_treatment_mod_tl = nullptr;
    const double* qp_b_state_one = nullptr;
    const double* qp_b_state_two = nullptr;
    const double* qp_cct_existing_cost = nullptr;
    const double* qp_cct_findfix_cost = nullptr;
    const double* qp_cct_findfix_cost_p = nullptr;
    const double* qp_cct_findfix_cost_umra = nullptr;
    const double* qp_cct_findfix_cost_umra_om = nullptr;
    const double* qp_cct_install_cost = nullptr;
    const double* qp_cct_install_cost_p = nullptr;
    const double* qp_cct_install_cost_umra = nullptr;
    const double* qp_cct_install_cost_umra_om = nullptr;
    const double* qp_cct_modify_cost = nullptr;
    const double* qp_cct_modify_cost_p = nullptr;
    const double* qp_cct_modify_cost_umra = nullptr;
    const double* qp_cct_modify_cost_umra_om = nullptr;
    const double* qp_cost_cct_study_large = nullptr;
    const double* qp_cost_cct_study_small = nullptr;
    const double* qp_cost_commercial_lab = nullptr;
    const double* qp_cost_inventory_check = nullptr;
    const double* qp_cost_inventory_per_conn = nullptr;
    const double* qp_cost_lslr_excavation = nullptr;
    const double* qp_cost_lslr_flush_kit = nullptr;
    const double* qp_cost_lslr_hh = nullptr;
    const double* qp_cost_lslr_system = nullptr;
    const double* qp_cost_paper_check = nullptr;
    const double* qp_cost_pe_mailing = nullptr;
    const double* qp_cost_pickup_samp = nullptr;
    const double* qp_cost_postage = nullptr;
    const double* qp_cost_source_lab = nullptr;
    const double* qp_cost_tap_lab = nullptr;
    const double* qp_cost_wqp_lab = nullptr;
    const double* qp_fail_nm1 = nullptr;
    const double* qp_fail_nm2 = nullptr;
    const double* qp_hh_remain_lsl = nullptr;
    const double* qp_hrs_admin_certify = nullptr;
    const double* qp_hrs_admin_posting = nullptr;
    const double* qp_hrs_admin_record = nullptr;
    const double* qp_hrs_admin_report = nullptr;
    const double* qp_hrs_admin_training = nullptr;
    const double* qp_hrs_cct_recommend = nullptr;
    const double* qp_hrs_cct_routine = nullptr;
    const double* qp_hrs_cct_study = nullptr;
    const double* qp_hrs_inventory = nullptr;
    const double* qp_hrs_lslr_notice = nullptr;
    const double* qp_hrs_lslr_plan = nullptr;
    const double* qp_hrs_lslr_report = nullptr;
    const double* qp_hrs_notice_letter = nullptr;
    const double* qp_hrs_pe_prep = nullptr;
    const double* qp_hrs_pou_admin = nullptr;
    const double* qp_hrs_school_followup = nullptr;
    const double* qp_hrs_school_sample = nullptr;
    const double* qp_hrs_source_review = nullptr;
    const double* qp_hrs_source_sample = nullptr;
    const double* qp_hrs_state_admin = nullptr;
    const double* qp_hrs_state_data = nullptr;
    const double* qp_hrs_state_inventory = nullptr;
    const double* qp_hrs_state_plan_review = nullptr;
    const double* qp_hrs_state_review_cct = nullptr;
    const double* qp_hrs_state_review_tap = nullptr;
    const double* qp_hrs_state_school = nullptr;
    const double* qp_hrs_tap_sample = nullptr;
    const double* qp_hrs_tap_site_plan = nullptr;
    const double* qp_hrs_wqp_sample = nullptr;
    const double* qp_num_lsl_paper = nullptr;
    const double* qp_num_lsl_remain = nullptr;
    const double* qp_num_lsl_replace = nullptr;
    const double* qp_num_lsl_requested = nullptr;
    const double* qp_num_vol_leadtap_samples_per_k = nullptr;
    const double* qp_numb_conn = nullptr;
    const double* qp_numb_daycares = nullptr;
    const double* qp_numb_elem_schools_priv = nullptr;
    const double* qp_numb_elem_schools_pub = nullptr;
    const double* qp_numb_ep = nullptr;
    const double* qp_numb_ha = nullptr;
    const double* qp_numb_hh = nullptr;
    const double* qp_numb_quor_other_org = nullptr;
    const double* qp_numb_reduced_tap = nullptr;
    const double* qp_numb_reduced_wqp = nullptr;
    const double* qp_numb_samp_customer = nullptr;
    const double* qp_numb_second_schools_priv = nullptr;
    const double* qp_numb_second_schools_pub = nullptr;
    const double* qp_numb_tap_samples = nullptr;
    const double* qp_numb_tap_samples_reduced = nullptr;
    const double* qp_numb_wqp_samples = nullptr;
    const double* qp_numb_wqp_sites_added = nullptr;
    const double* qp_numb_wqp_sites_added_prev = nullptr;
    const double* qp_p_copper_ale = nullptr;
    const double* qp_p_inventory = nullptr;
    const double* qp_p_lead_ale = nullptr;
    const double* qp_p_lsl = nullptr;
    const double* qp_p_source_chng = nullptr;
    const double* qp_p_source_sig = nullptr;
    const double* qp_p_spec_req = nullptr;
    const double* qp_p_tap_annual = nullptr;
    const double* qp_p_tap_nine = nullptr;
    const double* qp_p_tap_triennial = nullptr;
    const double* qp_p_vol_leadtap_prog = nullptr;
    const double* qp_p_wqp_annual = nullptr;
    const double* qp_p_wqp_six_red = nullptr;
    const double* qp_pp_above_al_bin_one = nullptr;
    const double* qp_pp_hh_return_samp = nullptr;
    const double* qp_pp_inventory_unknown = nullptr;
    const double* qp_pp_lsl_replaced_vol_goal = nullptr;
    const double* qp_pp_lslr_partial = nullptr;
    const double* qp_pws_cct = nullptr;
    const double* qp_pws_large = nullptr;
    const double* qp_pws_pop = nullptr;
    const double* qp_rate_js = nullptr;
    const double* qp_rate_op = nullptr;
    const double* qp_school_1a = nullptr;
    const double* qp_school_1b = nullptr;
    const double* qp_school_3a = nullptr;
    const double* qp_school_3b = nullptr;
    const double* qp_school_3c = nullptr;
    const double* qp_school_3d = nullptr;
    const double* qp_school_5a = nullptr;
    const double* qp_school_5b = nullptr;
    const double* qp_system_pou = nullptr;
};

class TQuellCompiledCostBaseline final : public TQuellCompiledCost {
public:
    TQuellCompiledCostBaseline();
    void _LoadVars() override;
    void _SetVarPointer(const std::string& name, const double* pd) override;
    void _Evaluate(int Yr) override;
    void _EvaluateState(int Yr) override;
    std::string _DumpVars() override;
    const CompiledCostBookInfo& bookInfo() const override { return kBookBaseline; }

    _VariablesRecBASELINE _Variables;
};

class TQuellCompiledCostOption final : public TQuellCompiledCost {
public:
    TQuellCompiledCostOption();
    void _LoadVars() override;
    void _SetVarPointer(const std::string& name, const double* pd) override;
    void _Evaluate(int Yr) override;
    void _EvaluateState(int Yr) override;
    std::string _DumpVars() override;
    const CompiledCostBookInfo& bookInfo() const override { return kBookOption; }

    _VariablesRecOPTION _Variables;
};

// ---------------------------------------------------------------------------
// Baseline

TQuellCompiledCostBaseline::TQuellCompiledCostBaseline() : TQuellCompiledCost(kStoreUpperBound) {
    _ImAState.set(0, true);
    _ImAState.set(1, true);
    _ImAState.set(2, true);
    _ImAState.set(3, true);
    _ImAState.set(4, true);
    _ImAState.set(5, true);
    _ImAState.set(6, false);
    _ImAState.set(7, false);
    _ImAState.set(8, false);
    _ImAState.set(9, false);
    _ImAState.set(10, false);
    _ImAState.set(11, false);
    _ImAState.set(12, false);
    _ImAState.set(13, false);
    _ImAState.set(14, false);
    _ImAState.set(15, false);
    _ImAState.set(16, false);
    _ImAState.set(17, false);
    _ImAState.set(18, false);
    _ImAState.set(19, false);
    _ImAState.set(20, false);
    _ImAState.set(21, false);
    _ImAState.set(22, false);
    _ImAState.set(23, false);
    _ImAState.set(24, false);
    _ImAState.set(25, false);
    _ImAState.set(26, false);
    _ImAState.set(27, false);
    _ImAState.set(28, false);
    _ImAState.set(29, false);
    _ImAState.set(30, false);
    _ImAState.set(31, false);
    _ImAState.set(32, false);
    _ImAState.set(33, false);
    _ImAState.set(34, false);
    _ImAState.set(35, false);
    _ImAState.set(36, false);
    _ImAState.set(37, false);
    _ImAState.set(38, false);
    _ImAState.set(39, false);
    _ImAState.set(40, false);
    _ImAState.set(41, false);
    _ImAState.set(42, false);
    _ImAState.set(43, false);
    _ImAState.set(44, false);
    _ImAState.set(45, false);
    _ImAState.set(46, false);
    _ImAState.set(47, false);
    _ImAState.set(48, false);
    _ImAState.set(49, false);
    _ImAState.set(50, false);
    _ImAState.set(51, false);
    _ImAState.set(52, false);
}

void TQuellCompiledCostBaseline::_SetVarPointer(const std::string& name, const double* pd) {
    [[maybe_unused]] const std::string n = asciiLower(name);
    [[maybe_unused]] _VariablesRecBASELINE& v = _Variables;
    (void)pd;
    if (n == "b_adjust_cct_copper") { v.qp_b_adjust_cct_copper = pd; return; }
    if (n == "b_adjust_cct_source_chng") { v.qp_b_adjust_cct_source_chng = pd; return; }
    if (n == "b_adjust_cct_treat_chng") { v.qp_b_adjust_cct_treat_chng = pd; return; }
    if (n == "b_cct_study_install") { v.qp_b_cct_study_install = pd; return; }
    if (n == "b_cct_study_rec_install") { v.qp_b_cct_study_rec_install = pd; return; }
    if (n == "b_cct_study_rec_mod") { v.qp_b_cct_study_rec_mod = pd; return; }
    if (n == "b_install_cct") { v.qp_b_install_cct = pd; return; }
    if (n == "b_install_cct_mc") { v.qp_b_install_cct_mc = pd; return; }
    if (n == "b_install_cct_source_chng") { v.qp_b_install_cct_source_chng = pd; return; }
    if (n == "b_install_cct_treat_chng") { v.qp_b_install_cct_treat_chng = pd; return; }
    if (n == "b_lslr_mand") { v.qp_b_lslr_mand = pd; return; }
    if (n == "b_lslr_study") { v.qp_b_lslr_study = pd; return; }
    if (n == "b_modify_cct") { v.qp_b_modify_cct = pd; return; }
    if (n == "b_state_cct_treatment_install") { v.qp_b_state_cct_treatment_install = pd; return; }
    if (n == "cct_existing_cost") { v.qp_cct_existing_cost = pd; return; }
    if (n == "cct_findfix_cost") { v.qp_cct_findfix_cost = pd; return; }
    if (n == "cct_findfix_cost_umra") { v.qp_cct_findfix_cost_umra = pd; return; }
    if (n == "cct_findfix_cost_umra_om") { v.qp_cct_findfix_cost_umra_om = pd; return; }
    if (n == "cct_install_cost") { v.qp_cct_install_cost = pd; return; }
    if (n == "cct_install_cost_p") { v.qp_cct_install_cost_p = pd; return; }
    if (n == "cct_install_cost_umra") { v.qp_cct_install_cost_umra = pd; return; }
    if (n == "cct_install_cost_umra_om") { v.qp_cct_install_cost_umra_om = pd; return; }
    if (n == "cct_modify_cost") { v.qp_cct_modify_cost = pd; return; }
    if (n == "cct_modify_cost_p") { v.qp_cct_modify_cost_p = pd; return; }
    if (n == "cct_modify_cost_umra") { v.qp_cct_modify_cost_umra = pd; return; }
    if (n == "cct_modify_cost_umra_om") { v.qp_cct_modify_cost_umra_om = pd; return; }
    if (n == "cost_cct_study_large") { v.qp_cost_cct_study_large = pd; return; }
    if (n == "cost_cct_study_small") { v.qp_cost_cct_study_small = pd; return; }
    if (n == "cost_commercial_lab") { v.qp_cost_commercial_lab = pd; return; }
    if (n == "cost_lslr_flush_kit") { v.qp_cost_lslr_flush_kit = pd; return; }
    if (n == "cost_lslr_hh") { v.qp_cost_lslr_hh = pd; return; }
    if (n == "cost_lslr_system") { v.qp_cost_lslr_system = pd; return; }
    if (n == "cost_pe_mailing") { v.qp_cost_pe_mailing = pd; return; }
    if (n == "cost_pickup_samp") { v.qp_cost_pickup_samp = pd; return; }
    if (n == "cost_postage") { v.qp_cost_postage = pd; return; }
    if (n == "cost_source_lab") { v.qp_cost_source_lab = pd; return; }
    if (n == "cost_tap_lab") { v.qp_cost_tap_lab = pd; return; }
    if (n == "cost_wqp_lab") { v.qp_cost_wqp_lab = pd; return; }
    if (n == "hh_remain_lsl") { v.qp_hh_remain_lsl = pd; return; }
    if (n == "hrs_admin_certify") { v.qp_hrs_admin_certify = pd; return; }
    if (n == "hrs_admin_posting") { v.qp_hrs_admin_posting = pd; return; }
    if (n == "hrs_admin_record") { v.qp_hrs_admin_record = pd; return; }
    if (n == "hrs_admin_report") { v.qp_hrs_admin_report = pd; return; }
    if (n == "hrs_cct_recommend") { v.qp_hrs_cct_recommend = pd; return; }
    if (n == "hrs_cct_study") { v.qp_hrs_cct_study = pd; return; }
    if (n == "hrs_lslr_notice") { v.qp_hrs_lslr_notice = pd; return; }
    if (n == "hrs_lslr_plan") { v.qp_hrs_lslr_plan = pd; return; }
    if (n == "hrs_notice_letter") { v.qp_hrs_notice_letter = pd; return; }
    if (n == "hrs_pe_prep") { v.qp_hrs_pe_prep = pd; return; }
    if (n == "hrs_source_sample") { v.qp_hrs_source_sample = pd; return; }
    if (n == "hrs_state_admin") { v.qp_hrs_state_admin = pd; return; }
    if (n == "hrs_state_data") { v.qp_hrs_state_data = pd; return; }
    if (n == "hrs_state_review_cct") { v.qp_hrs_state_review_cct = pd; return; }
    if (n == "hrs_state_review_tap") { v.qp_hrs_state_review_tap = pd; return; }
    if (n == "hrs_tap_sample") { v.qp_hrs_tap_sample = pd; return; }
    if (n == "hrs_tap_site_plan") { v.qp_hrs_tap_site_plan = pd; return; }
    if (n == "hrs_wqp_sample") { v.qp_hrs_wqp_sample = pd; return; }
    if (n == "num_lsl_replace") { v.qp_num_lsl_replace = pd; return; }
    if (n == "numb_ep") { v.qp_numb_ep = pd; return; }
    if (n == "numb_ha") { v.qp_numb_ha = pd; return; }
    if (n == "numb_hh") { v.qp_numb_hh = pd; return; }
    if (n == "numb_quor_other_org") { v.qp_numb_quor_other_org = pd; return; }
    if (n == "numb_samp_customer") { v.qp_numb_samp_customer = pd; return; }
    if (n == "numb_tap_samples") { v.qp_numb_tap_samples = pd; return; }
    if (n == "numb_tap_samples_reduced") { v.qp_numb_tap_samples_reduced = pd; return; }
    if (n == "numb_wqp_samples") { v.qp_numb_wqp_samples = pd; return; }
    if (n == "p_copper_ale") { v.qp_p_copper_ale = pd; return; }
    if (n == "p_lead_ale") { v.qp_p_lead_ale = pd; return; }
    if (n == "p_lsl") { v.qp_p_lsl = pd; return; }
    if (n == "p_source_chng") { v.qp_p_source_chng = pd; return; }
    if (n == "p_tap_annual") { v.qp_p_tap_annual = pd; return; }
    if (n == "p_tap_nine") { v.qp_p_tap_nine = pd; return; }
    if (n == "p_tap_triennial") { v.qp_p_tap_triennial = pd; return; }
    if (n == "p_wqp_triennial") { v.qp_p_wqp_triennial = pd; return; }
    if (n == "pp_copper_share") { v.qp_pp_copper_share = pd; return; }
    if (n == "pp_hh_return_samp") { v.qp_pp_hh_return_samp = pd; return; }
    if (n == "pp_lslr_partial") { v.qp_pp_lslr_partial = pd; return; }
    if (n == "pp_om_share") { v.qp_pp_om_share = pd; return; }
    if (n == "pws_cct") { v.qp_pws_cct = pd; return; }
    if (n == "pws_large") { v.qp_pws_large = pd; return; }
    if (n == "pws_pop") { v.qp_pws_pop = pd; return; }
    if (n == "rate_js") { v.qp_rate_js = pd; return; }
    if (n == "rate_op") { v.qp_rate_op = pd; return; }
}

void TQuellCompiledCostBaseline::_LoadVars() {
    [[maybe_unused]] _VariablesRecBASELINE& v = _Variables;
    if (v.qp_b_adjust_cct_copper) v.qv_b_adjust_cct_copper = *v.qp_b_adjust_cct_copper;
    if (v.qp_b_adjust_cct_source_chng) v.qv_b_adjust_cct_source_chng = *v.qp_b_adjust_cct_source_chng;
    if (v.qp_b_adjust_cct_treat_chng) v.qv_b_adjust_cct_treat_chng = *v.qp_b_adjust_cct_treat_chng;
    if (v.qp_b_cct_study_install) v.qv_b_cct_study_install = *v.qp_b_cct_study_install;
    if (v.qp_b_cct_study_rec_install) v.qv_b_cct_study_rec_install = *v.qp_b_cct_study_rec_install;
    if (v.qp_b_cct_study_rec_mod) v.qv_b_cct_study_rec_mod = *v.qp_b_cct_study_rec_mod;
    if (v.qp_b_install_cct) v.qv_b_install_cct = *v.qp_b_install_cct;
    if (v.qp_b_install_cct_mc) v.qv_b_install_cct_mc = *v.qp_b_install_cct_mc;
    if (v.qp_b_install_cct_source_chng) v.qv_b_install_cct_source_chng = *v.qp_b_install_cct_source_chng;
    if (v.qp_b_install_cct_treat_chng) v.qv_b_install_cct_treat_chng = *v.qp_b_install_cct_treat_chng;
    if (v.qp_b_lslr_mand) v.qv_b_lslr_mand = *v.qp_b_lslr_mand;
    if (v.qp_b_lslr_study) v.qv_b_lslr_study = *v.qp_b_lslr_study;
    if (v.qp_b_modify_cct) v.qv_b_modify_cct = *v.qp_b_modify_cct;
    if (v.qp_b_state_cct_treatment_install) v.qv_b_state_cct_treatment_install = *v.qp_b_state_cct_treatment_install;
    if (v.qp_cct_existing_cost) v.qv_cct_existing_cost = *v.qp_cct_existing_cost;
    if (v.qp_cct_findfix_cost) v.qv_cct_findfix_cost = *v.qp_cct_findfix_cost;
    if (v.qp_cct_findfix_cost_umra) v.qv_cct_findfix_cost_umra = *v.qp_cct_findfix_cost_umra;
    if (v.qp_cct_findfix_cost_umra_om) v.qv_cct_findfix_cost_umra_om = *v.qp_cct_findfix_cost_umra_om;
    if (v.qp_cct_install_cost) v.qv_cct_install_cost = *v.qp_cct_install_cost;
    if (v.qp_cct_install_cost_p) v.qv_cct_install_cost_p = *v.qp_cct_install_cost_p;
    if (v.qp_cct_install_cost_umra) v.qv_cct_install_cost_umra = *v.qp_cct_install_cost_umra;
    if (v.qp_cct_install_cost_umra_om) v.qv_cct_install_cost_umra_om = *v.qp_cct_install_cost_umra_om;
    if (v.qp_cct_modify_cost) v.qv_cct_modify_cost = *v.qp_cct_modify_cost;
    if (v.qp_cct_modify_cost_p) v.qv_cct_modify_cost_p = *v.qp_cct_modify_cost_p;
    if (v.qp_cct_modify_cost_umra) v.qv_cct_modify_cost_umra = *v.qp_cct_modify_cost_umra;
    if (v.qp_cct_modify_cost_umra_om) v.qv_cct_modify_cost_umra_om = *v.qp_cct_modify_cost_umra_om;
    if (v.qp_cost_cct_study_large) v.qv_cost_cct_study_large = *v.qp_cost_cct_study_large;
    if (v.qp_cost_cct_study_small) v.qv_cost_cct_study_small = *v.qp_cost_cct_study_small;
    if (v.qp_cost_commercial_lab) v.qv_cost_commercial_lab = *v.qp_cost_commercial_lab;
    if (v.qp_cost_lslr_flush_kit) v.qv_cost_lslr_flush_kit = *v.qp_cost_lslr_flush_kit;
    if (v.qp_cost_lslr_hh) v.qv_cost_lslr_hh = *v.qp_cost_lslr_hh;
    if (v.qp_cost_lslr_system) v.qv_cost_lslr_system = *v.qp_cost_lslr_system;
    if (v.qp_cost_pe_mailing) v.qv_cost_pe_mailing = *v.qp_cost_pe_mailing;
    if (v.qp_cost_pickup_samp) v.qv_cost_pickup_samp = *v.qp_cost_pickup_samp;
    if (v.qp_cost_postage) v.qv_cost_postage = *v.qp_cost_postage;
    if (v.qp_cost_source_lab) v.qv_cost_source_lab = *v.qp_cost_source_lab;
    if (v.qp_cost_tap_lab) v.qv_cost_tap_lab = *v.qp_cost_tap_lab;
    if (v.qp_cost_wqp_lab) v.qv_cost_wqp_lab = *v.qp_cost_wqp_lab;
    if (v.qp_hh_remain_lsl) v.qv_hh_remain_lsl = *v.qp_hh_remain_lsl;
    if (v.qp_hrs_admin_certify) v.qv_hrs_admin_certify = *v.qp_hrs_admin_certify;
    if (v.qp_hrs_admin_posting) v.qv_hrs_admin_posting = *v.qp_hrs_admin_posting;
    if (v.qp_hrs_admin_record) v.qv_hrs_admin_record = *v.qp_hrs_admin_record;
    if (v.qp_hrs_admin_report) v.qv_hrs_admin_report = *v.qp_hrs_admin_report;
    if (v.qp_hrs_cct_recommend) v.qv_hrs_cct_recommend = *v.qp_hrs_cct_recommend;
    if (v.qp_hrs_cct_study) v.qv_hrs_cct_study = *v.qp_hrs_cct_study;
    if (v.qp_hrs_lslr_notice) v.qv_hrs_lslr_notice = *v.qp_hrs_lslr_notice;
    if (v.qp_hrs_lslr_plan) v.qv_hrs_lslr_plan = *v.qp_hrs_lslr_plan;
    if (v.qp_hrs_notice_letter) v.qv_hrs_notice_letter = *v.qp_hrs_notice_letter;
    if (v.qp_hrs_pe_prep) v.qv_hrs_pe_prep = *v.qp_hrs_pe_prep;
    if (v.qp_hrs_source_sample) v.qv_hrs_source_sample = *v.qp_hrs_source_sample;
    if (v.qp_hrs_state_admin) v.qv_hrs_state_admin = *v.qp_hrs_state_admin;
    if (v.qp_hrs_state_data) v.qv_hrs_state_data = *v.qp_hrs_state_data;
    if (v.qp_hrs_state_review_cct) v.qv_hrs_state_review_cct = *v.qp_hrs_state_review_cct;
    if (v.qp_hrs_state_review_tap) v.qv_hrs_state_review_tap = *v.qp_hrs_state_review_tap;
    if (v.qp_hrs_tap_sample) v.qv_hrs_tap_sample = *v.qp_hrs_tap_sample;
    if (v.qp_hrs_tap_site_plan) v.qv_hrs_tap_site_plan = *v.qp_hrs_tap_site_plan;
    if (v.qp_hrs_wqp_sample) v.qv_hrs_wqp_sample = *v.qp_hrs_wqp_sample;
    if (v.qp_num_lsl_replace) v.qv_num_lsl_replace = *v.qp_num_lsl_replace;
    if (v.qp_numb_ep) v.qv_numb_ep = *v.qp_numb_ep;
    if (v.qp_numb_ha) v.qv_numb_ha = *v.qp_numb_ha;
    if (v.qp_numb_hh) v.qv_numb_hh = *v.qp_numb_hh;
    if (v.qp_numb_quor_other_org) v.qv_numb_quor_other_org = *v.qp_numb_quor_other_org;
    if (v.qp_numb_samp_customer) v.qv_numb_samp_customer = *v.qp_numb_samp_customer;
    if (v.qp_numb_tap_samples) v.qv_numb_tap_samples = *v.qp_numb_tap_samples;
    if (v.qp_numb_tap_samples_reduced) v.qv_numb_tap_samples_reduced = *v.qp_numb_tap_samples_reduced;
    if (v.qp_numb_wqp_samples) v.qv_numb_wqp_samples = *v.qp_numb_wqp_samples;
    if (v.qp_p_copper_ale) v.qv_p_copper_ale = *v.qp_p_copper_ale;
    if (v.qp_p_lead_ale) v.qv_p_lead_ale = *v.qp_p_lead_ale;
    if (v.qp_p_lsl) v.qv_p_lsl = *v.qp_p_lsl;
    if (v.qp_p_source_chng) v.qv_p_source_chng = *v.qp_p_source_chng;
    if (v.qp_p_tap_annual) v.qv_p_tap_annual = *v.qp_p_tap_annual;
    if (v.qp_p_tap_nine) v.qv_p_tap_nine = *v.qp_p_tap_nine;
    if (v.qp_p_tap_triennial) v.qv_p_tap_triennial = *v.qp_p_tap_triennial;
    if (v.qp_p_wqp_triennial) v.qv_p_wqp_triennial = *v.qp_p_wqp_triennial;
    if (v.qp_pp_copper_share) v.qv_pp_copper_share = *v.qp_pp_copper_share;
    if (v.qp_pp_hh_return_samp) v.qv_pp_hh_return_samp = *v.qp_pp_hh_return_samp;
    if (v.qp_pp_lslr_partial) v.qv_pp_lslr_partial = *v.qp_pp_lslr_partial;
    if (v.qp_pp_om_share) v.qv_pp_om_share = *v.qp_pp_om_share;
    if (v.qp_pws_cct) v.qv_pws_cct = *v.qp_pws_cct;
    if (v.qp_pws_large) v.qv_pws_large = *v.qp_pws_large;
    if (v.qp_pws_pop) v.qv_pws_pop = *v.qp_pws_pop;
    if (v.qp_rate_js) v.qv_rate_js = *v.qp_rate_js;
    if (v.qp_rate_op) v.qv_rate_op = *v.qp_rate_op;
}

void TQuellCompiledCostBaseline::_Evaluate(int Yr) {
    (void)Yr;
    _Reset(false);
    _LoadVars();
    [[maybe_unused]] const _VariablesRecBASELINE& v = _Variables;
    [[maybe_unused]] double* const calc = _CalcCost.data();
    [[maybe_unused]] double* const cost = _Cost.data();
    [[maybe_unused]] double* const om = _OM.data();
    [[maybe_unused]] double* const hours = _Hours.data();
    // step 6, row 10: system_tap_sampling_annual
    calc[6] = static_cast<double>(LD(v.qv_p_tap_annual));
    ++TotEval;
    if (!(calc[6] <= 0.0)) {
        cost[6] = static_cast<double>(LD(v.qv_numb_tap_samples) * ( LD(v.qv_hrs_tap_sample) * LD(v.qv_rate_op) + LD(v.qv_cost_tap_lab) ));
        ++TotEval;
        om[6] = 0.0;
        ++TotEval;
        hours[6] = static_cast<double>(LD(v.qv_numb_tap_samples) * LD(v.qv_hrs_tap_sample));
        ++TotEval;
    }
    // step 7, row 11: system_tap_sampling_triennial
    calc[7] = static_cast<double>(LD(v.qv_p_tap_triennial));
    ++TotEval;
    if (!(calc[7] <= 0.0)) {
        cost[7] = static_cast<double>(LD(v.qv_numb_tap_samples_reduced) * ( LD(v.qv_hrs_tap_sample) * LD(v.qv_rate_op) + LD(v.qv_cost_tap_lab) ));
        ++TotEval;
        om[7] = 0.0;
        ++TotEval;
        hours[7] = static_cast<double>(LD(v.qv_numb_tap_samples_reduced) * LD(v.qv_hrs_tap_sample));
        ++TotEval;
    }
    // step 8, row 12: system_tap_sampling_nine
    calc[8] = static_cast<double>(LD(v.qv_p_tap_nine));
    ++TotEval;
    if (!(calc[8] <= 0.0)) {
        cost[8] = static_cast<double>(LD(v.qv_numb_tap_samples_reduced) * ( LD(v.qv_hrs_tap_sample) * LD(v.qv_rate_op) + LD(v.qv_cost_tap_lab) ));
        ++TotEval;
        om[8] = 0.0;
        ++TotEval;
    }
    // step 9, row 13: system_wqp_monitoring
    calc[9] = static_cast<double>(1.0L - ( 1.0L - LD(v.qv_b_install_cct) ) * ( 1.0L - LD(v.qv_b_modify_cct) ));
    ++TotEval;
    if (!(calc[9] <= 0.0)) {
        cost[9] = static_cast<double>(LD(v.qv_numb_ep) * LD(v.qv_numb_wqp_samples) * ( LD(v.qv_hrs_wqp_sample) * LD(v.qv_rate_op) + LD(v.qv_cost_wqp_lab) ));
        ++TotEval;
        om[9] = static_cast<double>(LD(v.qv_numb_ep) * LD(v.qv_numb_wqp_samples) * LD(v.qv_cost_wqp_lab));
        ++TotEval;
    }
    // step 10, row 14: system_sourcewater_monitoring
    calc[10] = static_cast<double>(LD(v.qv_p_source_chng));
    ++TotEval;
    if (!(calc[10] <= 0.0)) {
        cost[10] = static_cast<double>(LD(v.qv_numb_ep) * ( LD(v.qv_hrs_source_sample) * LD(v.qv_rate_op) + LD(v.qv_cost_source_lab) ));
        ++TotEval;
        om[10] = 0.0;
        ++TotEval;
    }
    // step 11, row 15: system_wqp_triennial
    calc[11] = static_cast<double>(LD(v.qv_p_wqp_triennial));
    ++TotEval;
    if (!(calc[11] <= 0.0)) {
        cost[11] = static_cast<double>(LD(v.qv_numb_ep) * LD(v.qv_numb_wqp_samples) * LD(v.qv_cost_wqp_lab) / 3.0L);
        ++TotEval;
        om[11] = 0.0;
        ++TotEval;
    }
    // step 12, row 16: system_copper_wqp_monitoring
    calc[12] = static_cast<double>(LD(v.qv_p_copper_ale));
    ++TotEval;
    if (!(calc[12] <= 0.0)) {
        cost[12] = static_cast<double>(LD(v.qv_numb_ep) * LD(v.qv_numb_wqp_samples) * LD(v.qv_cost_wqp_lab) / 2.0L);
        ++TotEval;
        om[12] = 0.0;
        ++TotEval;
    }
    // step 13, row 17: system_tap_site_plan
    cost[13] = static_cast<double>(LD(v.qv_hrs_tap_site_plan) * LD(v.qv_rate_op));
    ++TotEval;
    om[13] = 0.0;
    ++TotEval;
    hours[13] = static_cast<double>(LD(v.qv_hrs_tap_site_plan));
    ++TotEval;
    // step 14, row 19: system_install_cct_lead_ale
    calc[14] = static_cast<double>(LD(v.qv_b_install_cct));
    ++TotEval;
    if (!(calc[14] <= 0.0)) {
        cost[14] = static_cast<double>(LD(v.qv_cct_install_cost));
        ++TotEval;
        om[14] = static_cast<double>(LD(v.qv_cct_install_cost_umra_om));
        ++TotEval;
    }
    // step 15, row 20: system_install_cct_copper_ale
    calc[15] = static_cast<double>(LD(v.qv_b_install_cct) * LD(v.qv_p_copper_ale));
    ++TotEval;
    if (!(calc[15] <= 0.0)) {
        cost[15] = static_cast<double>(LD(v.qv_cct_install_cost) * LD(v.qv_pp_copper_share));
        ++TotEval;
        om[15] = static_cast<double>(LD(v.qv_cct_install_cost_umra_om) * LD(v.qv_pp_copper_share));
        ++TotEval;
    }
    // step 16, row 21: system_install_cct_source
    calc[16] = static_cast<double>(LD(v.qv_b_install_cct_source_chng));
    ++TotEval;
    if (!(calc[16] <= 0.0)) {
        cost[16] = static_cast<double>(LD(v.qv_cct_install_cost));
        ++TotEval;
        om[16] = static_cast<double>(LD(v.qv_cct_install_cost_umra_om));
        ++TotEval;
    }
    // step 17, row 22: system_install_cct_treat
    calc[17] = static_cast<double>(LD(v.qv_b_install_cct_treat_chng));
    ++TotEval;
    if (!(calc[17] <= 0.0)) {
        cost[17] = static_cast<double>(LD(v.qv_cct_install_cost));
        ++TotEval;
        om[17] = static_cast<double>(LD(v.qv_cct_install_cost_umra_om));
        ++TotEval;
    }
    // step 18, row 23: system_adjust_cct_copper_ale
    calc[18] = static_cast<double>(LD(v.qv_b_adjust_cct_copper));
    ++TotEval;
    if (!(calc[18] <= 0.0)) {
        cost[18] = static_cast<double>(LD(v.qv_cct_modify_cost));
        ++TotEval;
        om[18] = static_cast<double>(LD(v.qv_cct_modify_cost_umra_om));
        ++TotEval;
    }
    // step 19, row 24: system_adjust_cct_source
    calc[19] = static_cast<double>(LD(v.qv_b_adjust_cct_source_chng));
    ++TotEval;
    if (!(calc[19] <= 0.0)) {
        cost[19] = static_cast<double>(LD(v.qv_cct_modify_cost));
        ++TotEval;
        om[19] = static_cast<double>(LD(v.qv_cct_modify_cost_umra_om));
        ++TotEval;
    }
    // step 20, row 25: system_adjust_cct_treat
    calc[20] = static_cast<double>(LD(v.qv_b_adjust_cct_treat_chng));
    ++TotEval;
    if (!(calc[20] <= 0.0)) {
        cost[20] = static_cast<double>(LD(v.qv_cct_modify_cost));
        ++TotEval;
        om[20] = static_cast<double>(LD(v.qv_cct_modify_cost_umra_om));
        ++TotEval;
    }
    // step 21, row 26: system_mod_install_cct_lead_ale
    calc[21] = static_cast<double>(LD(v.qv_b_modify_cct));
    ++TotEval;
    if (!(calc[21] <= 0.0)) {
        cost[21] = static_cast<double>(LD(v.qv_cct_modify_cost));
        ++TotEval;
        om[21] = static_cast<double>(LD(v.qv_cct_modify_cost_umra_om));
        ++TotEval;
    }
    // step 22, row 27: system_cct_existing
    cost[22] = static_cast<double>(LD(v.qv_cct_existing_cost) * LD(v.qv_pws_cct));
    ++TotEval;
    om[22] = static_cast<double>(LD(v.qv_cct_existing_cost) * LD(v.qv_pws_cct));
    ++TotEval;
    // step 23, row 28: system_cct_study
    calc[23] = static_cast<double>(LD(v.qv_b_cct_study_install));
    ++TotEval;
    if (!(calc[23] <= 0.0)) {
        cost[23] = static_cast<double>(LD(v.qv_cost_cct_study_small) * ( 1.0L - LD(v.qv_pws_large) ) + LD(v.qv_cost_cct_study_large) * LD(v.qv_pws_large));
        ++TotEval;
        om[23] = 0.0;
        ++TotEval;
    }
    // step 24, row 29: system_cct_study_review
    calc[24] = static_cast<double>(LD(v.qv_b_cct_study_install));
    ++TotEval;
    if (!(calc[24] <= 0.0)) {
        cost[24] = static_cast<double>(0.0L);
        ++TotEval;
        om[24] = 0.0;
        ++TotEval;
        hours[24] = static_cast<double>(LD(v.qv_hrs_cct_study));
        ++TotEval;
    }
    // step 25, row 30: system_cct_recommendation
    calc[25] = static_cast<double>(LD(v.qv_b_cct_study_rec_install));
    ++TotEval;
    if (!(calc[25] <= 0.0)) {
        cost[25] = static_cast<double>(LD(v.qv_hrs_cct_recommend) * LD(v.qv_rate_op));
        ++TotEval;
        om[25] = 0.0;
        ++TotEval;
    }
    // step 26, row 31: system_state_designated_install
    calc[26] = static_cast<double>(LD(v.qv_b_state_cct_treatment_install));
    ++TotEval;
    if (!(calc[26] <= 0.0)) {
        cost[26] = static_cast<double>(LD(v.qv_hrs_cct_recommend) * LD(v.qv_rate_op) / 2.0L);
        ++TotEval;
        om[26] = 0.0;
        ++TotEval;
    }
    // step 27, row 32: system_modify_cct_recommendation
    calc[27] = static_cast<double>(LD(v.qv_b_cct_study_rec_mod));
    ++TotEval;
    if (!(calc[27] <= 0.0)) {
        cost[27] = static_cast<double>(LD(v.qv_hrs_cct_recommend) * LD(v.qv_rate_op));
        ++TotEval;
        om[27] = 0.0;
        ++TotEval;
    }
    // step 28, row 33: system_install_cct_first_year
    calc[28] = static_cast<double>(LD(v.qv_b_install_cct_mc));
    ++TotEval;
    if (!(calc[28] <= 0.0)) {
        cost[28] = static_cast<double>(LD(v.qv_numb_ep) * LD(v.qv_numb_wqp_samples) * LD(v.qv_cost_wqp_lab));
        ++TotEval;
        om[28] = 0.0;
        ++TotEval;
    }
    // step 29, row 34: system_install_cct_p
    calc[29] = static_cast<double>(LD(v.qv_b_install_cct));
    ++TotEval;
    if (!(calc[29] <= 0.0)) {
        cost[29] = static_cast<double>(LD(v.qv_cct_install_cost_p));
        ++TotEval;
        om[29] = 0.0;
        ++TotEval;
    }
    // step 30, row 35: system_modify_cct_p
    calc[30] = static_cast<double>(LD(v.qv_b_modify_cct));
    ++TotEval;
    if (!(calc[30] <= 0.0)) {
        cost[30] = static_cast<double>(LD(v.qv_cct_modify_cost_p));
        ++TotEval;
        om[30] = 0.0;
        ++TotEval;
    }
    // step 31, row 36: system_install_cct_umra
    calc[31] = static_cast<double>(LD(v.qv_b_install_cct));
    ++TotEval;
    if (!(calc[31] <= 0.0)) {
        cost[31] = static_cast<double>(LD(v.qv_cct_install_cost_umra));
        ++TotEval;
        om[31] = 0.0;
        ++TotEval;
    }
    // step 32, row 37: system_modify_cct_umra
    calc[32] = static_cast<double>(LD(v.qv_b_modify_cct));
    ++TotEval;
    if (!(calc[32] <= 0.0)) {
        cost[32] = static_cast<double>(LD(v.qv_cct_modify_cost_umra));
        ++TotEval;
        om[32] = 0.0;
        ++TotEval;
    }
    // step 33, row 40: system_lslr
    calc[33] = static_cast<double>(LD(v.qv_b_lslr_mand));
    ++TotEval;
    if (!(calc[33] <= 0.0)) {
        cost[33] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_cost_lslr_system) * ( 1.0L - LD(v.qv_pp_lslr_partial) ));
        ++TotEval;
        om[33] = 0.0;
        ++TotEval;
    }
    // step 34, row 41: hh_lslr
    calc[34] = static_cast<double>(LD(v.qv_b_lslr_mand));
    ++TotEval;
    if (!(calc[34] <= 0.0)) {
        cost[34] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_cost_lslr_hh) * LD(v.qv_pp_lslr_partial));
        ++TotEval;
        om[34] = 0.0;
        ++TotEval;
    }
    // step 35, row 42: system_lslr_ancillary
    calc[35] = static_cast<double>(LD(v.qv_b_lslr_mand));
    ++TotEval;
    if (!(calc[35] <= 0.0)) {
        cost[35] = static_cast<double>(LD(v.qv_num_lsl_replace) * ( LD(v.qv_hrs_lslr_notice) * LD(v.qv_rate_op) + LD(v.qv_cost_lslr_flush_kit) ));
        ++TotEval;
        om[35] = 0.0;
        ++TotEval;
        hours[35] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_hrs_lslr_notice));
        ++TotEval;
    }
    // step 36, row 43: system_lslr_study
    calc[36] = static_cast<double>(LD(v.qv_b_lslr_study));
    ++TotEval;
    if (!(calc[36] <= 0.0)) {
        cost[36] = static_cast<double>(LD(v.qv_hrs_lslr_plan) * LD(v.qv_rate_op));
        ++TotEval;
        om[36] = 0.0;
        ++TotEval;
    }
    // step 37, row 45: system_lslr_pickup
    calc[37] = static_cast<double>(LD(v.qv_b_lslr_mand));
    ++TotEval;
    if (!(calc[37] <= 0.0)) {
        cost[37] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_pp_hh_return_samp) * ( LD(v.qv_cost_pickup_samp) + LD(v.qv_cost_commercial_lab) ));
        ++TotEval;
        om[37] = 0.0;
        ++TotEval;
    }
    // step 38, row 47: system_public_education
    calc[38] = static_cast<double>(1.0L - ( 1.0L - LD(v.qv_b_lslr_mand) ) * ( 1.0L - LD(v.qv_p_lead_ale) ));
    ++TotEval;
    if (!(calc[38] <= 0.0)) {
        cost[38] = static_cast<double>(LD(v.qv_pws_pop) / LD(v.qv_numb_hh) * LD(v.qv_cost_pe_mailing) + LD(v.qv_hrs_pe_prep) * LD(v.qv_rate_op));
        ++TotEval;
        om[38] = 0.0;
        ++TotEval;
        hours[38] = static_cast<double>(LD(v.qv_hrs_pe_prep));
        ++TotEval;
    }
    // step 39, row 48: system_pe_consumer_notice
    cost[39] = static_cast<double>(LD(v.qv_numb_samp_customer) * ( LD(v.qv_hrs_notice_letter) * LD(v.qv_rate_op) + LD(v.qv_cost_postage) ));
    ++TotEval;
    om[39] = 0.0;
    ++TotEval;
    // step 40, row 49: system_pe_lsl_notice
    calc[40] = static_cast<double>(LD(v.qv_p_lsl));
    ++TotEval;
    if (!(calc[40] <= 0.0)) {
        cost[40] = static_cast<double>(LD(v.qv_hh_remain_lsl) * LD(v.qv_cost_postage));
        ++TotEval;
        om[40] = 0.0;
        ++TotEval;
    }
    // step 41, row 50: system_pe_health_agencies
    calc[41] = static_cast<double>(LD(v.qv_p_lead_ale));
    ++TotEval;
    if (!(calc[41] <= 0.0)) {
        cost[41] = static_cast<double>(LD(v.qv_numb_quor_other_org) * LD(v.qv_hrs_notice_letter) * LD(v.qv_rate_op));
        ++TotEval;
        om[41] = 0.0;
        ++TotEval;
    }
    // step 42, row 51: system_pe_partners
    calc[42] = static_cast<double>(LD(v.qv_p_lead_ale));
    ++TotEval;
    if (!(calc[42] <= 0.0)) {
        cost[42] = static_cast<double>(LD(v.qv_numb_ha) * LD(v.qv_cost_pe_mailing) * 20.0L);
        ++TotEval;
        om[42] = 0.0;
        ++TotEval;
    }
    // step 43, row 53: system_admin_recordkeeping
    cost[43] = static_cast<double>(LD(v.qv_hrs_admin_record) * LD(v.qv_rate_op));
    ++TotEval;
    om[43] = static_cast<double>(LD(v.qv_hrs_admin_record) * LD(v.qv_rate_op));
    ++TotEval;
    hours[43] = static_cast<double>(LD(v.qv_hrs_admin_record));
    ++TotEval;
    // step 44, row 54: system_admin_reporting
    cost[44] = static_cast<double>(( LD(v.qv_hrs_admin_report) + LD(v.qv_hrs_admin_certify) ) * LD(v.qv_rate_op));
    ++TotEval;
    om[44] = static_cast<double>(0.0L);
    ++TotEval;
    hours[44] = static_cast<double>(LD(v.qv_hrs_admin_report) + LD(v.qv_hrs_admin_certify));
    ++TotEval;
    // step 45, row 55: system_admin_ntncws
    cost[45] = static_cast<double>(LD(v.qv_hrs_admin_posting) * LD(v.qv_rate_op));
    ++TotEval;
    om[45] = 0.0;
    ++TotEval;
    // step 46, row 56: system_cct_existing_om
    cost[46] = static_cast<double>(0.0L);
    ++TotEval;
    om[46] = static_cast<double>(LD(v.qv_cct_existing_cost) * LD(v.qv_pws_cct) * LD(v.qv_pp_om_share));
    ++TotEval;
    // step 47, row 57: system_findfix_baseline
    calc[47] = static_cast<double>(LD(v.qv_p_lead_ale));
    ++TotEval;
    if (!(calc[47] <= 0.0)) {
        cost[47] = static_cast<double>(LD(v.qv_cct_findfix_cost));
        ++TotEval;
        om[47] = static_cast<double>(LD(v.qv_cct_findfix_cost_umra_om));
        ++TotEval;
    }
    // step 48, row 58: system_findfix_umra
    calc[48] = static_cast<double>(LD(v.qv_p_lead_ale));
    ++TotEval;
    if (!(calc[48] <= 0.0)) {
        cost[48] = static_cast<double>(LD(v.qv_cct_findfix_cost_umra));
        ++TotEval;
        om[48] = 0.0;
        ++TotEval;
    }
    // step 49, row 59: system_admin_ccr
    cost[49] = static_cast<double>(LD(v.qv_hrs_admin_posting) * LD(v.qv_rate_op));
    ++TotEval;
    om[49] = 0.0;
    ++TotEval;
    hours[49] = static_cast<double>(LD(v.qv_hrs_admin_posting));
    ++TotEval;
    // step 50, row 60: system_admin_reserved
    cost[50] = static_cast<double>(LD(v.qv_hrs_admin_record) * LD(v.qv_rate_op));
    ++TotEval;
    om[50] = 0.0;
    ++TotEval;
    // step 51, row 61: system_admin_ntncws_certify
    cost[51] = static_cast<double>(LD(v.qv_hrs_admin_certify) * LD(v.qv_rate_op));
    ++TotEval;
    om[51] = 0.0;
    ++TotEval;
    // step 52, row 62: system_admin_sampling_report
    calc[52] = static_cast<double>(LD(v.qv_p_tap_annual));
    ++TotEval;
    if (!(calc[52] <= 0.0)) {
        cost[52] = static_cast<double>(LD(v.qv_hrs_admin_report) * LD(v.qv_rate_op));
        ++TotEval;
        om[52] = 0.0;
        ++TotEval;
    }
}

void TQuellCompiledCostBaseline::_EvaluateState(int Yr) {
    (void)Yr;
    _Reset(true);
    _LoadVars();
    [[maybe_unused]] const _VariablesRecBASELINE& v = _Variables;
    [[maybe_unused]] double* const calc = _CalcCost.data();
    [[maybe_unused]] double* const cost = _Cost.data();
    [[maybe_unused]] double* const om = _OM.data();
    [[maybe_unused]] double* const hours = _Hours.data();
    // step 0, row 3: state_admin_rule
    cost[0] = static_cast<double>(LD(v.qv_hrs_state_admin) * LD(v.qv_rate_js));
    ++TotEval;
    om[0] = 0.0;
    ++TotEval;
    hours[0] = static_cast<double>(LD(v.qv_hrs_state_admin));
    ++TotEval;
    // step 1, row 4: state_review_tap_sampling
    cost[1] = static_cast<double>(LD(v.qv_hrs_state_review_tap) * LD(v.qv_rate_js));
    ++TotEval;
    om[1] = 0.0;
    ++TotEval;
    // step 2, row 5: state_review_cct
    cost[2] = static_cast<double>(LD(v.qv_hrs_state_review_cct) * LD(v.qv_rate_js));
    ++TotEval;
    om[2] = 0.0;
    ++TotEval;
    // step 3, row 6: state_data_management
    cost[3] = static_cast<double>(LD(v.qv_hrs_state_data) * LD(v.qv_rate_js));
    ++TotEval;
    om[3] = 0.0;
    ++TotEval;
    hours[3] = static_cast<double>(LD(v.qv_hrs_state_data));
    ++TotEval;
    // step 4, row 7: state_cct_designation
    cost[4] = static_cast<double>(LD(v.qv_hrs_state_review_cct) * LD(v.qv_rate_js));
    ++TotEval;
    om[4] = 0.0;
    ++TotEval;
    hours[4] = static_cast<double>(LD(v.qv_hrs_state_review_cct));
    ++TotEval;
    // step 5, row 8: state_startup_training
    cost[5] = static_cast<double>(LD(v.qv_hrs_state_admin) * LD(v.qv_rate_js) / 2.0L);
    ++TotEval;
    om[5] = 0.0;
    ++TotEval;
}

std::string TQuellCompiledCostBaseline::_DumpVars() {
    std::string s;
    [[maybe_unused]] const _VariablesRecBASELINE& v = _Variables;
    dumpLine(s, "b_adjust_cct_copper", v.qv_b_adjust_cct_copper);
    dumpLine(s, "b_adjust_cct_source_chng", v.qv_b_adjust_cct_source_chng);
    dumpLine(s, "b_adjust_cct_treat_chng", v.qv_b_adjust_cct_treat_chng);
    dumpLine(s, "b_cct_study_install", v.qv_b_cct_study_install);
    dumpLine(s, "b_cct_study_rec_install", v.qv_b_cct_study_rec_install);
    dumpLine(s, "b_cct_study_rec_mod", v.qv_b_cct_study_rec_mod);
    dumpLine(s, "b_install_cct", v.qv_b_install_cct);
    dumpLine(s, "b_install_cct_mc", v.qv_b_install_cct_mc);
    dumpLine(s, "b_install_cct_source_chng", v.qv_b_install_cct_source_chng);
    dumpLine(s, "b_install_cct_treat_chng", v.qv_b_install_cct_treat_chng);
    dumpLine(s, "b_lslr_mand", v.qv_b_lslr_mand);
    dumpLine(s, "b_lslr_study", v.qv_b_lslr_study);
    dumpLine(s, "b_modify_cct", v.qv_b_modify_cct);
    dumpLine(s, "b_state_cct_treatment_install", v.qv_b_state_cct_treatment_install);
    dumpLine(s, "cct_existing_cost", v.qv_cct_existing_cost);
    dumpLine(s, "cct_findfix_cost", v.qv_cct_findfix_cost);
    dumpLine(s, "cct_findfix_cost_umra", v.qv_cct_findfix_cost_umra);
    dumpLine(s, "cct_findfix_cost_umra_om", v.qv_cct_findfix_cost_umra_om);
    dumpLine(s, "cct_install_cost", v.qv_cct_install_cost);
    dumpLine(s, "cct_install_cost_p", v.qv_cct_install_cost_p);
    dumpLine(s, "cct_install_cost_umra", v.qv_cct_install_cost_umra);
    dumpLine(s, "cct_install_cost_umra_om", v.qv_cct_install_cost_umra_om);
    dumpLine(s, "cct_modify_cost", v.qv_cct_modify_cost);
    dumpLine(s, "cct_modify_cost_p", v.qv_cct_modify_cost_p);
    dumpLine(s, "cct_modify_cost_umra", v.qv_cct_modify_cost_umra);
    dumpLine(s, "cct_modify_cost_umra_om", v.qv_cct_modify_cost_umra_om);
    dumpLine(s, "cost_cct_study_large", v.qv_cost_cct_study_large);
    dumpLine(s, "cost_cct_study_small", v.qv_cost_cct_study_small);
    dumpLine(s, "cost_commercial_lab", v.qv_cost_commercial_lab);
    dumpLine(s, "cost_lslr_flush_kit", v.qv_cost_lslr_flush_kit);
    dumpLine(s, "cost_lslr_hh", v.qv_cost_lslr_hh);
    dumpLine(s, "cost_lslr_system", v.qv_cost_lslr_system);
    dumpLine(s, "cost_pe_mailing", v.qv_cost_pe_mailing);
    dumpLine(s, "cost_pickup_samp", v.qv_cost_pickup_samp);
    dumpLine(s, "cost_postage", v.qv_cost_postage);
    dumpLine(s, "cost_source_lab", v.qv_cost_source_lab);
    dumpLine(s, "cost_tap_lab", v.qv_cost_tap_lab);
    dumpLine(s, "cost_wqp_lab", v.qv_cost_wqp_lab);
    dumpLine(s, "hh_remain_lsl", v.qv_hh_remain_lsl);
    dumpLine(s, "hrs_admin_certify", v.qv_hrs_admin_certify);
    dumpLine(s, "hrs_admin_posting", v.qv_hrs_admin_posting);
    dumpLine(s, "hrs_admin_record", v.qv_hrs_admin_record);
    dumpLine(s, "hrs_admin_report", v.qv_hrs_admin_report);
    dumpLine(s, "hrs_cct_recommend", v.qv_hrs_cct_recommend);
    dumpLine(s, "hrs_cct_study", v.qv_hrs_cct_study);
    dumpLine(s, "hrs_lslr_notice", v.qv_hrs_lslr_notice);
    dumpLine(s, "hrs_lslr_plan", v.qv_hrs_lslr_plan);
    dumpLine(s, "hrs_notice_letter", v.qv_hrs_notice_letter);
    dumpLine(s, "hrs_pe_prep", v.qv_hrs_pe_prep);
    dumpLine(s, "hrs_source_sample", v.qv_hrs_source_sample);
    dumpLine(s, "hrs_state_admin", v.qv_hrs_state_admin);
    dumpLine(s, "hrs_state_data", v.qv_hrs_state_data);
    dumpLine(s, "hrs_state_review_cct", v.qv_hrs_state_review_cct);
    dumpLine(s, "hrs_state_review_tap", v.qv_hrs_state_review_tap);
    dumpLine(s, "hrs_tap_sample", v.qv_hrs_tap_sample);
    dumpLine(s, "hrs_tap_site_plan", v.qv_hrs_tap_site_plan);
    dumpLine(s, "hrs_wqp_sample", v.qv_hrs_wqp_sample);
    dumpLine(s, "num_lsl_replace", v.qv_num_lsl_replace);
    dumpLine(s, "numb_ep", v.qv_numb_ep);
    dumpLine(s, "numb_ha", v.qv_numb_ha);
    dumpLine(s, "numb_hh", v.qv_numb_hh);
    dumpLine(s, "numb_quor_other_org", v.qv_numb_quor_other_org);
    dumpLine(s, "numb_samp_customer", v.qv_numb_samp_customer);
    dumpLine(s, "numb_tap_samples", v.qv_numb_tap_samples);
    dumpLine(s, "numb_tap_samples_reduced", v.qv_numb_tap_samples_reduced);
    dumpLine(s, "numb_wqp_samples", v.qv_numb_wqp_samples);
    dumpLine(s, "p_copper_ale", v.qv_p_copper_ale);
    dumpLine(s, "p_lead_ale", v.qv_p_lead_ale);
    dumpLine(s, "p_lsl", v.qv_p_lsl);
    dumpLine(s, "p_source_chng", v.qv_p_source_chng);
    dumpLine(s, "p_tap_annual", v.qv_p_tap_annual);
    dumpLine(s, "p_tap_nine", v.qv_p_tap_nine);
    dumpLine(s, "p_tap_triennial", v.qv_p_tap_triennial);
    dumpLine(s, "p_wqp_triennial", v.qv_p_wqp_triennial);
    dumpLine(s, "pp_copper_share", v.qv_pp_copper_share);
    dumpLine(s, "pp_hh_return_samp", v.qv_pp_hh_return_samp);
    dumpLine(s, "pp_lslr_partial", v.qv_pp_lslr_partial);
    dumpLine(s, "pp_om_share", v.qv_pp_om_share);
    dumpLine(s, "pws_cct", v.qv_pws_cct);
    dumpLine(s, "pws_large", v.qv_pws_large);
    dumpLine(s, "pws_pop", v.qv_pws_pop);
    dumpLine(s, "rate_js", v.qv_rate_js);
    dumpLine(s, "rate_op", v.qv_rate_op);
    return s;
}

// ---------------------------------------------------------------------------
// Option

TQuellCompiledCostOption::TQuellCompiledCostOption() : TQuellCompiledCost(kStoreUpperBound) {
    _ImAState.set(0, false);
    _ImAState.set(1, false);
    _ImAState.set(2, true);
    _ImAState.set(3, true);
    _ImAState.set(4, true);
    _ImAState.set(5, false);
    _ImAState.set(6, true);
    _ImAState.set(7, true);
    _ImAState.set(8, true);
    _ImAState.set(9, true);
    _ImAState.set(10, false);
    _ImAState.set(11, false);
    _ImAState.set(12, false);
    _ImAState.set(13, false);
    _ImAState.set(14, false);
    _ImAState.set(15, false);
    _ImAState.set(16, false);
    _ImAState.set(17, false);
    _ImAState.set(18, false);
    _ImAState.set(19, false);
    _ImAState.set(20, false);
    _ImAState.set(21, false);
    _ImAState.set(22, false);
    _ImAState.set(23, false);
    _ImAState.set(24, false);
    _ImAState.set(25, false);
    _ImAState.set(26, false);
    _ImAState.set(27, false);
    _ImAState.set(28, false);
    _ImAState.set(29, false);
    _ImAState.set(30, false);
    _ImAState.set(31, false);
    _ImAState.set(32, false);
    _ImAState.set(33, false);
    _ImAState.set(34, false);
    _ImAState.set(35, false);
    _ImAState.set(36, false);
    _ImAState.set(37, false);
    _ImAState.set(38, false);
    _ImAState.set(39, false);
    _ImAState.set(40, false);
    _ImAState.set(41, false);
    _ImAState.set(42, false);
    _ImAState.set(43, false);
    _ImAState.set(44, false);
    _ImAState.set(45, false);
    _ImAState.set(46, false);
    _ImAState.set(47, false);
    _ImAState.set(48, false);
    _ImAState.set(49, false);
    _ImAState.set(50, false);
    _ImAState.set(51, false);
    _ImAState.set(52, false);
    _ImAState.set(53, false);
    _ImAState.set(54, false);
    _ImAState.set(55, false);
    _ImAState.set(56, false);
    _ImAState.set(57, false);
    _ImAState.set(58, false);
    _ImAState.set(59, false);
    _ImAState.set(60, false);
    _ImAState.set(61, false);
    _ImAState.set(62, false);
    _ImAState.set(63, false);
    _ImAState.set(64, false);
    _ImAState.set(65, false);
    _ImAState.set(66, false);
    _ImAState.set(67, false);
    _ImAState.set(68, false);
    _ImAState.set(69, false);
    _ImAState.set(70, false);
    _ImAState.set(71, false);
    _ImAState.set(72, false);
    _ImAState.set(73, false);
    _ImAState.set(74, false);
    _ImAState.set(75, false);
    _ImAState.set(76, false);
    _ImAState.set(77, false);
    _ImAState.set(78, false);
    _ImAState.set(79, false);
    _ImAState.set(80, false);
    _ImAState.set(81, false);
    _ImAState.set(82, false);
    _ImAState.set(83, false);
    _ImAState.set(84, false);
    _ImAState.set(85, false);
    _ImAState.set(86, false);
    _ImAState.set(87, false);
    _ImAState.set(88, false);
    _ImAState.set(89, false);
    _ImAState.set(90, false);
    _ImAState.set(91, false);
    _ImAState.set(92, false);
    _ImAState.set(93, false);
    _ImAState.set(94, false);
    _ImAState.set(95, false);
    _ImAState.set(96, false);
    _ImAState.set(97, false);
    _ImAState.set(98, false);
    _ImAState.set(99, false);
    _ImAState.set(100, true);
    _ImAState.set(101, false);
}

void TQuellCompiledCostOption::_SetVarPointer(const std::string& name, const double* pd) {
    [[maybe_unused]] const std::string n = asciiLower(name);
    [[maybe_unused]] _VariablesRecOPTION& v = _Variables;
    (void)pd;
    if (n == "annual_pou_cost_hh") { v.qp_annual_pou_cost_hh = pd; return; }
    if (n == "b_cct_study_install") { v.qp_b_cct_study_install = pd; return; }
    if (n == "b_cct_study_mod_al") { v.qp_b_cct_study_mod_al = pd; return; }
    if (n == "b_cct_study_mod_tl") { v.qp_b_cct_study_mod_tl = pd; return; }
    if (n == "b_cct_study_rec_install") { v.qp_b_cct_study_rec_install = pd; return; }
    if (n == "b_cct_study_rec_mod") { v.qp_b_cct_study_rec_mod = pd; return; }
    if (n == "b_findfix") { v.qp_b_findfix = pd; return; }
    if (n == "b_install_cct") { v.qp_b_install_cct = pd; return; }
    if (n == "b_install_cct_mc") { v.qp_b_install_cct_mc = pd; return; }
    if (n == "b_install_pou") { v.qp_b_install_pou = pd; return; }
    if (n == "b_lslr_mand") { v.qp_b_lslr_mand = pd; return; }
    if (n == "b_lslr_requested") { v.qp_b_lslr_requested = pd; return; }
    if (n == "b_lslr_study") { v.qp_b_lslr_study = pd; return; }
    if (n == "b_lslr_vol") { v.qp_b_lslr_vol = pd; return; }
    if (n == "b_modify_cct") { v.qp_b_modify_cct = pd; return; }
    if (n == "b_modify_cct_al") { v.qp_b_modify_cct_al = pd; return; }
    if (n == "b_modify_cct_mc") { v.qp_b_modify_cct_mc = pd; return; }
    if (n == "b_modify_cct_tl") { v.qp_b_modify_cct_tl = pd; return; }
    if (n == "b_pou_study") { v.qp_b_pou_study = pd; return; }
    if (n == "b_state_cct_treatment_mod_al") { v.qp_b_state_cct_treatment_mod_al = pd; return; }
    if (n == "b_state_cct_treatment_mod_tl") { v.qp_b_state_cct_treatment_mod_tl = pd; return; }
    if (n == "b_state_one") { v.qp_b_state_one = pd; return; }
    if (n == "b_state_two") { v.qp_b_state_two = pd; return; }
    if (n == "cct_existing_cost") { v.qp_cct_existing_cost = pd; return; }
    if (n == "cct_findfix_cost") { v.qp_cct_findfix_cost = pd; return; }
    if (n == "cct_findfix_cost_p") { v.qp_cct_findfix_cost_p = pd; return; }
    if (n == "cct_findfix_cost_umra") { v.qp_cct_findfix_cost_umra = pd; return; }
    if (n == "cct_findfix_cost_umra_om") { v.qp_cct_findfix_cost_umra_om = pd; return; }
    if (n == "cct_install_cost") { v.qp_cct_install_cost = pd; return; }
    if (n == "cct_install_cost_p") { v.qp_cct_install_cost_p = pd; return; }
    if (n == "cct_install_cost_umra") { v.qp_cct_install_cost_umra = pd; return; }
    if (n == "cct_install_cost_umra_om") { v.qp_cct_install_cost_umra_om = pd; return; }
    if (n == "cct_modify_cost") { v.qp_cct_modify_cost = pd; return; }
    if (n == "cct_modify_cost_p") { v.qp_cct_modify_cost_p = pd; return; }
    if (n == "cct_modify_cost_umra") { v.qp_cct_modify_cost_umra = pd; return; }
    if (n == "cct_modify_cost_umra_om") { v.qp_cct_modify_cost_umra_om = pd; return; }
    if (n == "cost_cct_study_large") { v.qp_cost_cct_study_large = pd; return; }
    if (n == "cost_cct_study_small") { v.qp_cost_cct_study_small = pd; return; }
    if (n == "cost_commercial_lab") { v.qp_cost_commercial_lab = pd; return; }
    if (n == "cost_inventory_check") { v.qp_cost_inventory_check = pd; return; }
    if (n == "cost_inventory_per_conn") { v.qp_cost_inventory_per_conn = pd; return; }
    if (n == "cost_lslr_excavation") { v.qp_cost_lslr_excavation = pd; return; }
    if (n == "cost_lslr_flush_kit") { v.qp_cost_lslr_flush_kit = pd; return; }
    if (n == "cost_lslr_hh") { v.qp_cost_lslr_hh = pd; return; }
    if (n == "cost_lslr_system") { v.qp_cost_lslr_system = pd; return; }
    if (n == "cost_paper_check") { v.qp_cost_paper_check = pd; return; }
    if (n == "cost_pe_mailing") { v.qp_cost_pe_mailing = pd; return; }
    if (n == "cost_pickup_samp") { v.qp_cost_pickup_samp = pd; return; }
    if (n == "cost_postage") { v.qp_cost_postage = pd; return; }
    if (n == "cost_source_lab") { v.qp_cost_source_lab = pd; return; }
    if (n == "cost_tap_lab") { v.qp_cost_tap_lab = pd; return; }
    if (n == "cost_wqp_lab") { v.qp_cost_wqp_lab = pd; return; }
    if (n == "fail_nm1") { v.qp_fail_nm1 = pd; return; }
    if (n == "fail_nm2") { v.qp_fail_nm2 = pd; return; }
    if (n == "hh_remain_lsl") { v.qp_hh_remain_lsl = pd; return; }
    if (n == "hrs_admin_certify") { v.qp_hrs_admin_certify = pd; return; }
    if (n == "hrs_admin_posting") { v.qp_hrs_admin_posting = pd; return; }
    if (n == "hrs_admin_record") { v.qp_hrs_admin_record = pd; return; }
    if (n == "hrs_admin_report") { v.qp_hrs_admin_report = pd; return; }
    if (n == "hrs_admin_training") { v.qp_hrs_admin_training = pd; return; }
    if (n == "hrs_cct_recommend") { v.qp_hrs_cct_recommend = pd; return; }
    if (n == "hrs_cct_routine") { v.qp_hrs_cct_routine = pd; return; }
    if (n == "hrs_cct_study") { v.qp_hrs_cct_study = pd; return; }
    if (n == "hrs_inventory") { v.qp_hrs_inventory = pd; return; }
    if (n == "hrs_lslr_notice") { v.qp_hrs_lslr_notice = pd; return; }
    if (n == "hrs_lslr_plan") { v.qp_hrs_lslr_plan = pd; return; }
    if (n == "hrs_lslr_report") { v.qp_hrs_lslr_report = pd; return; }
    if (n == "hrs_notice_letter") { v.qp_hrs_notice_letter = pd; return; }
    if (n == "hrs_pe_prep") { v.qp_hrs_pe_prep = pd; return; }
    if (n == "hrs_pou_admin") { v.qp_hrs_pou_admin = pd; return; }
    if (n == "hrs_school_followup") { v.qp_hrs_school_followup = pd; return; }
    if (n == "hrs_school_sample") { v.qp_hrs_school_sample = pd; return; }
    if (n == "hrs_source_review") { v.qp_hrs_source_review = pd; return; }
    if (n == "hrs_source_sample") { v.qp_hrs_source_sample = pd; return; }
    if (n == "hrs_state_admin") { v.qp_hrs_state_admin = pd; return; }
    if (n == "hrs_state_data") { v.qp_hrs_state_data = pd; return; }
    if (n == "hrs_state_inventory") { v.qp_hrs_state_inventory = pd; return; }
    if (n == "hrs_state_plan_review") { v.qp_hrs_state_plan_review = pd; return; }
    if (n == "hrs_state_review_cct") { v.qp_hrs_state_review_cct = pd; return; }
    if (n == "hrs_state_review_tap") { v.qp_hrs_state_review_tap = pd; return; }
    if (n == "hrs_state_school") { v.qp_hrs_state_school = pd; return; }
    if (n == "hrs_tap_sample") { v.qp_hrs_tap_sample = pd; return; }
    if (n == "hrs_tap_site_plan") { v.qp_hrs_tap_site_plan = pd; return; }
    if (n == "hrs_wqp_sample") { v.qp_hrs_wqp_sample = pd; return; }
    if (n == "num_lsl_paper") { v.qp_num_lsl_paper = pd; return; }
    if (n == "num_lsl_remain") { v.qp_num_lsl_remain = pd; return; }
    if (n == "num_lsl_replace") { v.qp_num_lsl_replace = pd; return; }
    if (n == "num_lsl_requested") { v.qp_num_lsl_requested = pd; return; }
    if (n == "num_vol_leadtap_samples_per_k") { v.qp_num_vol_leadtap_samples_per_k = pd; return; }
    if (n == "numb_conn") { v.qp_numb_conn = pd; return; }
    if (n == "numb_daycares") { v.qp_numb_daycares = pd; return; }
    if (n == "numb_elem_schools_priv") { v.qp_numb_elem_schools_priv = pd; return; }
    if (n == "numb_elem_schools_pub") { v.qp_numb_elem_schools_pub = pd; return; }
    if (n == "numb_ep") { v.qp_numb_ep = pd; return; }
    if (n == "numb_ha") { v.qp_numb_ha = pd; return; }
    if (n == "numb_hh") { v.qp_numb_hh = pd; return; }
    if (n == "numb_quor_other_org") { v.qp_numb_quor_other_org = pd; return; }
    if (n == "numb_reduced_tap") { v.qp_numb_reduced_tap = pd; return; }
    if (n == "numb_reduced_wqp") { v.qp_numb_reduced_wqp = pd; return; }
    if (n == "numb_samp_customer") { v.qp_numb_samp_customer = pd; return; }
    if (n == "numb_second_schools_priv") { v.qp_numb_second_schools_priv = pd; return; }
    if (n == "numb_second_schools_pub") { v.qp_numb_second_schools_pub = pd; return; }
    if (n == "numb_tap_samples") { v.qp_numb_tap_samples = pd; return; }
    if (n == "numb_tap_samples_reduced") { v.qp_numb_tap_samples_reduced = pd; return; }
    if (n == "numb_wqp_samples") { v.qp_numb_wqp_samples = pd; return; }
    if (n == "numb_wqp_sites_added") { v.qp_numb_wqp_sites_added = pd; return; }
    if (n == "numb_wqp_sites_added_prev") { v.qp_numb_wqp_sites_added_prev = pd; return; }
    if (n == "p_copper_ale") { v.qp_p_copper_ale = pd; return; }
    if (n == "p_inventory") { v.qp_p_inventory = pd; return; }
    if (n == "p_lead_ale") { v.qp_p_lead_ale = pd; return; }
    if (n == "p_lsl") { v.qp_p_lsl = pd; return; }
    if (n == "p_source_chng") { v.qp_p_source_chng = pd; return; }
    if (n == "p_source_sig") { v.qp_p_source_sig = pd; return; }
    if (n == "p_spec_req") { v.qp_p_spec_req = pd; return; }
    if (n == "p_tap_annual") { v.qp_p_tap_annual = pd; return; }
    if (n == "p_tap_nine") { v.qp_p_tap_nine = pd; return; }
    if (n == "p_tap_triennial") { v.qp_p_tap_triennial = pd; return; }
    if (n == "p_vol_leadtap_prog") { v.qp_p_vol_leadtap_prog = pd; return; }
    if (n == "p_wqp_annual") { v.qp_p_wqp_annual = pd; return; }
    if (n == "p_wqp_six_red") { v.qp_p_wqp_six_red = pd; return; }
    if (n == "pp_above_al_bin_one") { v.qp_pp_above_al_bin_one = pd; return; }
    if (n == "pp_hh_return_samp") { v.qp_pp_hh_return_samp = pd; return; }
    if (n == "pp_inventory_unknown") { v.qp_pp_inventory_unknown = pd; return; }
    if (n == "pp_lsl_replaced_vol_goal") { v.qp_pp_lsl_replaced_vol_goal = pd; return; }
    if (n == "pp_lslr_partial") { v.qp_pp_lslr_partial = pd; return; }
    if (n == "pws_cct") { v.qp_pws_cct = pd; return; }
    if (n == "pws_large") { v.qp_pws_large = pd; return; }
    if (n == "pws_pop") { v.qp_pws_pop = pd; return; }
    if (n == "rate_js") { v.qp_rate_js = pd; return; }
    if (n == "rate_op") { v.qp_rate_op = pd; return; }
    if (n == "school_1a") { v.qp_school_1a = pd; return; }
    if (n == "school_1b") { v.qp_school_1b = pd; return; }
    if (n == "school_3a") { v.qp_school_3a = pd; return; }
    if (n == "school_3b") { v.qp_school_3b = pd; return; }
    if (n == "school_3c") { v.qp_school_3c = pd; return; }
    if (n == "school_3d") { v.qp_school_3d = pd; return; }
    if (n == "school_5a") { v.qp_school_5a = pd; return; }
    if (n == "school_5b") { v.qp_school_5b = pd; return; }
    if (n == "system_pou") { v.qp_system_pou = pd; return; }
}

void TQuellCompiledCostOption::_LoadVars() {
    [[maybe_unused]] _VariablesRecOPTION& v = _Variables;
    if (v.qp_annual_pou_cost_hh) v.qv_annual_pou_cost_hh = *v.qp_annual_pou_cost_hh;
    if (v.qp_b_cct_study_install) v.qv_b_cct_study_install = *v.qp_b_cct_study_install;
    if (v.qp_b_cct_study_mod_al) v.qv_b_cct_study_mod_al = *v.qp_b_cct_study_mod_al;
    if (v.qp_b_cct_study_mod_tl) v.qv_b_cct_study_mod_tl = *v.qp_b_cct_study_mod_tl;
    if (v.qp_b_cct_study_rec_install) v.qv_b_cct_study_rec_install = *v.qp_b_cct_study_rec_install;
    if (v.qp_b_cct_study_rec_mod) v.qv_b_cct_study_rec_mod = *v.qp_b_cct_study_rec_mod;
    if (v.qp_b_findfix) v.qv_b_findfix = *v.qp_b_findfix;
    if (v.qp_b_install_cct) v.qv_b_install_cct = *v.qp_b_install_cct;
    if (v.qp_b_install_cct_mc) v.qv_b_install_cct_mc = *v.qp_b_install_cct_mc;
    if (v.qp_b_install_pou) v.qv_b_install_pou = *v.qp_b_install_pou;
    if (v.qp_b_lslr_mand) v.qv_b_lslr_mand = *v.qp_b_lslr_mand;
    if (v.qp_b_lslr_requested) v.qv_b_lslr_requested = *v.qp_b_lslr_requested;
    if (v.qp_b_lslr_study) v.qv_b_lslr_study = *v.qp_b_lslr_study;
    if (v.qp_b_lslr_vol) v.qv_b_lslr_vol = *v.qp_b_lslr_vol;
    if (v.qp_b_modify_cct) v.qv_b_modify_cct = *v.qp_b_modify_cct;
    if (v.qp_b_modify_cct_al) v.qv_b_modify_cct_al = *v.qp_b_modify_cct_al;
    if (v.qp_b_modify_cct_mc) v.qv_b_modify_cct_mc = *v.qp_b_modify_cct_mc;
    if (v.qp_b_modify_cct_tl) v.qv_b_modify_cct_tl = *v.qp_b_modify_cct_tl;
    if (v.qp_b_pou_study) v.qv_b_pou_study = *v.qp_b_pou_study;
    if (v.qp_b_state_cct_treatment_mod_al) v.qv_b_state_cct_treatment_mod_al = *v.qp_b_state_cct_treatment_mod_al;
    if (v.qp_b_state_cct_treatment_mod_tl) v.qv_b_state_cct_treatment_mod_tl = *v.qp_b_state_cct_treatment_mod_tl;
    if (v.qp_b_state_one) v.qv_b_state_one = *v.qp_b_state_one;
    if (v.qp_b_state_two) v.qv_b_state_two = *v.qp_b_state_two;
    if (v.qp_cct_existing_cost) v.qv_cct_existing_cost = *v.qp_cct_existing_cost;
    if (v.qp_cct_findfix_cost) v.qv_cct_findfix_cost = *v.qp_cct_findfix_cost;
    if (v.qp_cct_findfix_cost_p) v.qv_cct_findfix_cost_p = *v.qp_cct_findfix_cost_p;
    if (v.qp_cct_findfix_cost_umra) v.qv_cct_findfix_cost_umra = *v.qp_cct_findfix_cost_umra;
    if (v.qp_cct_findfix_cost_umra_om) v.qv_cct_findfix_cost_umra_om = *v.qp_cct_findfix_cost_umra_om;
    if (v.qp_cct_install_cost) v.qv_cct_install_cost = *v.qp_cct_install_cost;
    if (v.qp_cct_install_cost_p) v.qv_cct_install_cost_p = *v.qp_cct_install_cost_p;
    if (v.qp_cct_install_cost_umra) v.qv_cct_install_cost_umra = *v.qp_cct_install_cost_umra;
    if (v.qp_cct_install_cost_umra_om) v.qv_cct_install_cost_umra_om = *v.qp_cct_install_cost_umra_om;
    if (v.qp_cct_modify_cost) v.qv_cct_modify_cost = *v.qp_cct_modify_cost;
    if (v.qp_cct_modify_cost_p) v.qv_cct_modify_cost_p = *v.qp_cct_modify_cost_p;
    if (v.qp_cct_modify_cost_umra) v.qv_cct_modify_cost_umra = *v.qp_cct_modify_cost_umra;
    if (v.qp_cct_modify_cost_umra_om) v.qv_cct_modify_cost_umra_om = *v.qp_cct_modify_cost_umra_om;
    if (v.qp_cost_cct_study_large) v.qv_cost_cct_study_large = *v.qp_cost_cct_study_large;
    if (v.qp_cost_cct_study_small) v.qv_cost_cct_study_small = *v.qp_cost_cct_study_small;
    if (v.qp_cost_commercial_lab) v.qv_cost_commercial_lab = *v.qp_cost_commercial_lab;
    if (v.qp_cost_inventory_check) v.qv_cost_inventory_check = *v.qp_cost_inventory_check;
    if (v.qp_cost_inventory_per_conn) v.qv_cost_inventory_per_conn = *v.qp_cost_inventory_per_conn;
    if (v.qp_cost_lslr_excavation) v.qv_cost_lslr_excavation = *v.qp_cost_lslr_excavation;
    if (v.qp_cost_lslr_flush_kit) v.qv_cost_lslr_flush_kit = *v.qp_cost_lslr_flush_kit;
    if (v.qp_cost_lslr_hh) v.qv_cost_lslr_hh = *v.qp_cost_lslr_hh;
    if (v.qp_cost_lslr_system) v.qv_cost_lslr_system = *v.qp_cost_lslr_system;
    if (v.qp_cost_paper_check) v.qv_cost_paper_check = *v.qp_cost_paper_check;
    if (v.qp_cost_pe_mailing) v.qv_cost_pe_mailing = *v.qp_cost_pe_mailing;
    if (v.qp_cost_pickup_samp) v.qv_cost_pickup_samp = *v.qp_cost_pickup_samp;
    if (v.qp_cost_postage) v.qv_cost_postage = *v.qp_cost_postage;
    if (v.qp_cost_source_lab) v.qv_cost_source_lab = *v.qp_cost_source_lab;
    if (v.qp_cost_tap_lab) v.qv_cost_tap_lab = *v.qp_cost_tap_lab;
    if (v.qp_cost_wqp_lab) v.qv_cost_wqp_lab = *v.qp_cost_wqp_lab;
    if (v.qp_fail_nm1) v.qv_fail_nm1 = *v.qp_fail_nm1;
    if (v.qp_fail_nm2) v.qv_fail_nm2 = *v.qp_fail_nm2;
    if (v.qp_hh_remain_lsl) v.qv_hh_remain_lsl = *v.qp_hh_remain_lsl;
    if (v.qp_hrs_admin_certify) v.qv_hrs_admin_certify = *v.qp_hrs_admin_certify;
    if (v.qp_hrs_admin_posting) v.qv_hrs_admin_posting = *v.qp_hrs_admin_posting;
    if (v.qp_hrs_admin_record) v.qv_hrs_admin_record = *v.qp_hrs_admin_record;
    if (v.qp_hrs_admin_report) v.qv_hrs_admin_report = *v.qp_hrs_admin_report;
    if (v.qp_hrs_admin_training) v.qv_hrs_admin_training = *v.qp_hrs_admin_training;
    if (v.qp_hrs_cct_recommend) v.qv_hrs_cct_recommend = *v.qp_hrs_cct_recommend;
    if (v.qp_hrs_cct_routine) v.qv_hrs_cct_routine = *v.qp_hrs_cct_routine;
    if (v.qp_hrs_cct_study) v.qv_hrs_cct_study = *v.qp_hrs_cct_study;
    if (v.qp_hrs_inventory) v.qv_hrs_inventory = *v.qp_hrs_inventory;
    if (v.qp_hrs_lslr_notice) v.qv_hrs_lslr_notice = *v.qp_hrs_lslr_notice;
    if (v.qp_hrs_lslr_plan) v.qv_hrs_lslr_plan = *v.qp_hrs_lslr_plan;
    if (v.qp_hrs_lslr_report) v.qv_hrs_lslr_report = *v.qp_hrs_lslr_report;
    if (v.qp_hrs_notice_letter) v.qv_hrs_notice_letter = *v.qp_hrs_notice_letter;
    if (v.qp_hrs_pe_prep) v.qv_hrs_pe_prep = *v.qp_hrs_pe_prep;
    if (v.qp_hrs_pou_admin) v.qv_hrs_pou_admin = *v.qp_hrs_pou_admin;
    if (v.qp_hrs_school_followup) v.qv_hrs_school_followup = *v.qp_hrs_school_followup;
    if (v.qp_hrs_school_sample) v.qv_hrs_school_sample = *v.qp_hrs_school_sample;
    if (v.qp_hrs_source_review) v.qv_hrs_source_review = *v.qp_hrs_source_review;
    if (v.qp_hrs_source_sample) v.qv_hrs_source_sample = *v.qp_hrs_source_sample;
    if (v.qp_hrs_state_admin) v.qv_hrs_state_admin = *v.qp_hrs_state_admin;
    if (v.qp_hrs_state_data) v.qv_hrs_state_data = *v.qp_hrs_state_data;
    if (v.qp_hrs_state_inventory) v.qv_hrs_state_inventory = *v.qp_hrs_state_inventory;
    if (v.qp_hrs_state_plan_review) v.qv_hrs_state_plan_review = *v.qp_hrs_state_plan_review;
    if (v.qp_hrs_state_review_cct) v.qv_hrs_state_review_cct = *v.qp_hrs_state_review_cct;
    if (v.qp_hrs_state_review_tap) v.qv_hrs_state_review_tap = *v.qp_hrs_state_review_tap;
    if (v.qp_hrs_state_school) v.qv_hrs_state_school = *v.qp_hrs_state_school;
    if (v.qp_hrs_tap_sample) v.qv_hrs_tap_sample = *v.qp_hrs_tap_sample;
    if (v.qp_hrs_tap_site_plan) v.qv_hrs_tap_site_plan = *v.qp_hrs_tap_site_plan;
    if (v.qp_hrs_wqp_sample) v.qv_hrs_wqp_sample = *v.qp_hrs_wqp_sample;
    if (v.qp_num_lsl_paper) v.qv_num_lsl_paper = *v.qp_num_lsl_paper;
    if (v.qp_num_lsl_remain) v.qv_num_lsl_remain = *v.qp_num_lsl_remain;
    if (v.qp_num_lsl_replace) v.qv_num_lsl_replace = *v.qp_num_lsl_replace;
    if (v.qp_num_lsl_requested) v.qv_num_lsl_requested = *v.qp_num_lsl_requested;
    if (v.qp_num_vol_leadtap_samples_per_k) v.qv_num_vol_leadtap_samples_per_k = *v.qp_num_vol_leadtap_samples_per_k;
    if (v.qp_numb_conn) v.qv_numb_conn = *v.qp_numb_conn;
    if (v.qp_numb_daycares) v.qv_numb_daycares = *v.qp_numb_daycares;
    if (v.qp_numb_elem_schools_priv) v.qv_numb_elem_schools_priv = *v.qp_numb_elem_schools_priv;
    if (v.qp_numb_elem_schools_pub) v.qv_numb_elem_schools_pub = *v.qp_numb_elem_schools_pub;
    if (v.qp_numb_ep) v.qv_numb_ep = *v.qp_numb_ep;
    if (v.qp_numb_ha) v.qv_numb_ha = *v.qp_numb_ha;
    if (v.qp_numb_hh) v.qv_numb_hh = *v.qp_numb_hh;
    if (v.qp_numb_quor_other_org) v.qv_numb_quor_other_org = *v.qp_numb_quor_other_org;
    if (v.qp_numb_reduced_tap) v.qv_numb_reduced_tap = *v.qp_numb_reduced_tap;
    if (v.qp_numb_reduced_wqp) v.qv_numb_reduced_wqp = *v.qp_numb_reduced_wqp;
    if (v.qp_numb_samp_customer) v.qv_numb_samp_customer = *v.qp_numb_samp_customer;
    if (v.qp_numb_second_schools_priv) v.qv_numb_second_schools_priv = *v.qp_numb_second_schools_priv;
    if (v.qp_numb_second_schools_pub) v.qv_numb_second_schools_pub = *v.qp_numb_second_schools_pub;
    if (v.qp_numb_tap_samples) v.qv_numb_tap_samples = *v.qp_numb_tap_samples;
    if (v.qp_numb_tap_samples_reduced) v.qv_numb_tap_samples_reduced = *v.qp_numb_tap_samples_reduced;
    if (v.qp_numb_wqp_samples) v.qv_numb_wqp_samples = *v.qp_numb_wqp_samples;
    if (v.qp_numb_wqp_sites_added) v.qv_numb_wqp_sites_added = *v.qp_numb_wqp_sites_added;
    if (v.qp_numb_wqp_sites_added_prev) v.qv_numb_wqp_sites_added_prev = *v.qp_numb_wqp_sites_added_prev;
    if (v.qp_p_copper_ale) v.qv_p_copper_ale = *v.qp_p_copper_ale;
    if (v.qp_p_inventory) v.qv_p_inventory = *v.qp_p_inventory;
    if (v.qp_p_lead_ale) v.qv_p_lead_ale = *v.qp_p_lead_ale;
    if (v.qp_p_lsl) v.qv_p_lsl = *v.qp_p_lsl;
    if (v.qp_p_source_chng) v.qv_p_source_chng = *v.qp_p_source_chng;
    if (v.qp_p_source_sig) v.qv_p_source_sig = *v.qp_p_source_sig;
    if (v.qp_p_spec_req) v.qv_p_spec_req = *v.qp_p_spec_req;
    if (v.qp_p_tap_annual) v.qv_p_tap_annual = *v.qp_p_tap_annual;
    if (v.qp_p_tap_nine) v.qv_p_tap_nine = *v.qp_p_tap_nine;
    if (v.qp_p_tap_triennial) v.qv_p_tap_triennial = *v.qp_p_tap_triennial;
    if (v.qp_p_vol_leadtap_prog) v.qv_p_vol_leadtap_prog = *v.qp_p_vol_leadtap_prog;
    if (v.qp_p_wqp_annual) v.qv_p_wqp_annual = *v.qp_p_wqp_annual;
    if (v.qp_p_wqp_six_red) v.qv_p_wqp_six_red = *v.qp_p_wqp_six_red;
    if (v.qp_pp_above_al_bin_one) v.qv_pp_above_al_bin_one = *v.qp_pp_above_al_bin_one;
    if (v.qp_pp_hh_return_samp) v.qv_pp_hh_return_samp = *v.qp_pp_hh_return_samp;
    if (v.qp_pp_inventory_unknown) v.qv_pp_inventory_unknown = *v.qp_pp_inventory_unknown;
    if (v.qp_pp_lsl_replaced_vol_goal) v.qv_pp_lsl_replaced_vol_goal = *v.qp_pp_lsl_replaced_vol_goal;
    if (v.qp_pp_lslr_partial) v.qv_pp_lslr_partial = *v.qp_pp_lslr_partial;
    if (v.qp_pws_cct) v.qv_pws_cct = *v.qp_pws_cct;
    if (v.qp_pws_large) v.qv_pws_large = *v.qp_pws_large;
    if (v.qp_pws_pop) v.qv_pws_pop = *v.qp_pws_pop;
    if (v.qp_rate_js) v.qv_rate_js = *v.qp_rate_js;
    if (v.qp_rate_op) v.qv_rate_op = *v.qp_rate_op;
    if (v.qp_school_1a) v.qv_school_1a = *v.qp_school_1a;
    if (v.qp_school_1b) v.qv_school_1b = *v.qp_school_1b;
    if (v.qp_school_3a) v.qv_school_3a = *v.qp_school_3a;
    if (v.qp_school_3b) v.qv_school_3b = *v.qp_school_3b;
    if (v.qp_school_3c) v.qv_school_3c = *v.qp_school_3c;
    if (v.qp_school_3d) v.qv_school_3d = *v.qp_school_3d;
    if (v.qp_school_5a) v.qv_school_5a = *v.qp_school_5a;
    if (v.qp_school_5b) v.qv_school_5b = *v.qp_school_5b;
    if (v.qp_system_pou) v.qv_system_pou = *v.qp_system_pou;
}

void TQuellCompiledCostOption::_Evaluate(int Yr) {
    (void)Yr;
    _Reset(false);
    _LoadVars();
    [[maybe_unused]] const _VariablesRecOPTION& v = _Variables;
    [[maybe_unused]] double* const calc = _CalcCost.data();
    [[maybe_unused]] double* const cost = _Cost.data();
    [[maybe_unused]] double* const om = _OM.data();
    [[maybe_unused]] double* const hours = _Hours.data();
    // step 0, row 3: system_lsl_inventory
    cost[0] = static_cast<double>(LD(v.qv_numb_conn) * LD(v.qv_pp_inventory_unknown) * LD(v.qv_cost_inventory_per_conn) + LD(v.qv_hrs_inventory) * LD(v.qv_rate_op));
    ++TotEval;
    om[0] = 0.0;
    ++TotEval;
    hours[0] = static_cast<double>(LD(v.qv_hrs_inventory));
    ++TotEval;
    // step 1, row 4: system_lslr_plan
    cost[1] = static_cast<double>(LD(v.qv_hrs_lslr_plan) * LD(v.qv_rate_op));
    ++TotEval;
    om[1] = 0.0;
    ++TotEval;
    hours[1] = static_cast<double>(LD(v.qv_hrs_lslr_plan));
    ++TotEval;
    // step 5, row 8: system_pe_outreach_start
    calc[5] = static_cast<double>(LD(v.qv_p_lsl));
    ++TotEval;
    if (!(calc[5] <= 0.0)) {
        cost[5] = static_cast<double>(LD(v.qv_hh_remain_lsl) * LD(v.qv_cost_pe_mailing));
        ++TotEval;
        om[5] = 0.0;
        ++TotEval;
    }
    // step 10, row 13: system_inventory_update
    calc[10] = static_cast<double>(LD(v.qv_p_inventory));
    ++TotEval;
    if (!(calc[10] <= 0.0)) {
        cost[10] = static_cast<double>(LD(v.qv_hrs_inventory) * LD(v.qv_rate_op) / 4.0L);
        ++TotEval;
        om[10] = 0.0;
        ++TotEval;
        hours[10] = static_cast<double>(LD(v.qv_hrs_inventory) / 4.0L);
        ++TotEval;
    }
    // step 11, row 14: system_inventory_validation
    cost[11] = static_cast<double>(LD(v.qv_numb_conn) * LD(v.qv_pp_inventory_unknown) * LD(v.qv_cost_inventory_check));
    ++TotEval;
    om[11] = 0.0;
    ++TotEval;
    // step 12, row 16: system_tap_sampling_six_month
    calc[12] = static_cast<double>(LD(v.qv_p_tap_annual) * ( 1.0L - LD(v.qv_p_spec_req) ));
    ++TotEval;
    if (!(calc[12] <= 0.0)) {
        cost[12] = static_cast<double>(2.0L * LD(v.qv_numb_tap_samples) * ( LD(v.qv_hrs_tap_sample) * LD(v.qv_rate_op) + LD(v.qv_cost_tap_lab) ));
        ++TotEval;
        om[12] = 0.0;
        ++TotEval;
        hours[12] = static_cast<double>(2.0L * LD(v.qv_numb_tap_samples) * LD(v.qv_hrs_tap_sample));
        ++TotEval;
    }
    // step 13, row 17: system_tap_sampling_annual
    calc[13] = static_cast<double>(LD(v.qv_p_tap_annual));
    ++TotEval;
    if (!(calc[13] <= 0.0)) {
        cost[13] = static_cast<double>(LD(v.qv_numb_tap_samples) * ( LD(v.qv_hrs_tap_sample) * LD(v.qv_rate_op) + LD(v.qv_cost_tap_lab) ));
        ++TotEval;
        om[13] = 0.0;
        ++TotEval;
        hours[13] = static_cast<double>(LD(v.qv_numb_tap_samples) * LD(v.qv_hrs_tap_sample));
        ++TotEval;
    }
    // step 14, row 18: system_tap_sampling_triennial
    calc[14] = static_cast<double>(LD(v.qv_p_tap_triennial));
    ++TotEval;
    if (!(calc[14] <= 0.0)) {
        cost[14] = static_cast<double>(LD(v.qv_numb_tap_samples_reduced) * ( LD(v.qv_hrs_tap_sample) * LD(v.qv_rate_op) + LD(v.qv_cost_tap_lab) ));
        ++TotEval;
        om[14] = 0.0;
        ++TotEval;
    }
    // step 15, row 19: system_tap_sampling_customer
    calc[15] = static_cast<double>(LD(v.qv_b_lslr_requested));
    ++TotEval;
    if (!(calc[15] <= 0.0)) {
        cost[15] = static_cast<double>(LD(v.qv_numb_samp_customer) * ( LD(v.qv_cost_tap_lab) + LD(v.qv_cost_postage) ));
        ++TotEval;
        om[15] = 0.0;
        ++TotEval;
    }
    // step 16, row 20: system_tap_sampling_nine
    calc[16] = static_cast<double>(LD(v.qv_p_tap_nine));
    ++TotEval;
    if (!(calc[16] <= 0.0)) {
        cost[16] = static_cast<double>(LD(v.qv_numb_reduced_tap) * ( LD(v.qv_hrs_tap_sample) * LD(v.qv_rate_op) + LD(v.qv_cost_tap_lab) ));
        ++TotEval;
        om[16] = 0.0;
        ++TotEval;
    }
    // step 17, row 21: system_tap_sampling_voluntary
    calc[17] = static_cast<double>(LD(v.qv_p_vol_leadtap_prog));
    ++TotEval;
    if (!(calc[17] <= 0.0)) {
        cost[17] = static_cast<double>(LD(v.qv_num_vol_leadtap_samples_per_k) * LD(v.qv_pws_pop) / 1000.0L * LD(v.qv_cost_tap_lab));
        ++TotEval;
        om[17] = 0.0;
        ++TotEval;
    }
    // step 18, row 22: system_tap_site_plan
    cost[18] = static_cast<double>(LD(v.qv_hrs_tap_site_plan) * LD(v.qv_rate_op));
    ++TotEval;
    om[18] = 0.0;
    ++TotEval;
    hours[18] = static_cast<double>(LD(v.qv_hrs_tap_site_plan));
    ++TotEval;
    // step 19, row 23: system_wqp_monitoring
    calc[19] = static_cast<double>(1.0L - ( 1.0L - LD(v.qv_b_install_cct) ) * ( 1.0L - LD(v.qv_b_modify_cct) ));
    ++TotEval;
    if (!(calc[19] <= 0.0)) {
        cost[19] = static_cast<double>(( LD(v.qv_numb_ep) + LD(v.qv_numb_wqp_sites_added) ) * LD(v.qv_numb_wqp_samples) * ( LD(v.qv_hrs_wqp_sample) * LD(v.qv_rate_op) + LD(v.qv_cost_wqp_lab) ));
        ++TotEval;
        om[19] = static_cast<double>(( LD(v.qv_numb_ep) + LD(v.qv_numb_wqp_sites_added) ) * LD(v.qv_numb_wqp_samples) * LD(v.qv_cost_wqp_lab));
        ++TotEval;
    }
    // step 20, row 24: system_copper_wqp_monitoring
    calc[20] = static_cast<double>(LD(v.qv_p_copper_ale));
    ++TotEval;
    if (!(calc[20] <= 0.0)) {
        cost[20] = static_cast<double>(LD(v.qv_numb_ep) * LD(v.qv_numb_wqp_samples) * LD(v.qv_cost_wqp_lab) / 2.0L);
        ++TotEval;
        om[20] = 0.0;
        ++TotEval;
    }
    // step 21, row 25: system_sourcewater_monitoring
    calc[21] = static_cast<double>(LD(v.qv_p_source_chng));
    ++TotEval;
    if (!(calc[21] <= 0.0)) {
        cost[21] = static_cast<double>(LD(v.qv_numb_ep) * ( LD(v.qv_hrs_source_sample) * LD(v.qv_rate_op) + LD(v.qv_cost_source_lab) ));
        ++TotEval;
        om[21] = 0.0;
        ++TotEval;
    }
    // step 22, row 26: system_wqp_added_sites
    cost[22] = static_cast<double>(LD(v.qv_numb_wqp_sites_added) * LD(v.qv_numb_wqp_samples) * LD(v.qv_cost_wqp_lab) + LD(v.qv_numb_wqp_sites_added_prev) * LD(v.qv_cost_wqp_lab));
    ++TotEval;
    om[22] = 0.0;
    ++TotEval;
    // step 23, row 27: system_wqp_reduced
    calc[23] = static_cast<double>(LD(v.qv_p_wqp_six_red));
    ++TotEval;
    if (!(calc[23] <= 0.0)) {
        cost[23] = static_cast<double>(LD(v.qv_numb_reduced_wqp) * LD(v.qv_cost_wqp_lab));
        ++TotEval;
        om[23] = 0.0;
        ++TotEval;
    }
    // step 24, row 28: system_wqp_annual
    calc[24] = static_cast<double>(LD(v.qv_p_wqp_annual));
    ++TotEval;
    if (!(calc[24] <= 0.0)) {
        cost[24] = static_cast<double>(LD(v.qv_numb_ep) * LD(v.qv_numb_wqp_samples) * LD(v.qv_cost_wqp_lab) / 2.0L);
        ++TotEval;
        om[24] = 0.0;
        ++TotEval;
    }
    // step 25, row 29: system_sourcewater_significant
    calc[25] = static_cast<double>(LD(v.qv_p_source_chng) * LD(v.qv_p_source_sig));
    ++TotEval;
    if (!(calc[25] <= 0.0)) {
        cost[25] = static_cast<double>(LD(v.qv_hrs_source_review) * LD(v.qv_rate_op));
        ++TotEval;
        om[25] = 0.0;
        ++TotEval;
        hours[25] = static_cast<double>(LD(v.qv_hrs_source_review));
        ++TotEval;
    }
    // step 26, row 31: system_install_cct
    calc[26] = static_cast<double>(LD(v.qv_b_install_cct));
    ++TotEval;
    if (!(calc[26] <= 0.0)) {
        cost[26] = static_cast<double>(LD(v.qv_cct_install_cost));
        ++TotEval;
        om[26] = static_cast<double>(LD(v.qv_cct_install_cost_umra_om));
        ++TotEval;
    }
    // step 27, row 32: system_install_cct_study
    calc[27] = static_cast<double>(LD(v.qv_b_cct_study_install));
    ++TotEval;
    if (!(calc[27] <= 0.0)) {
        cost[27] = static_cast<double>(LD(v.qv_cost_cct_study_small) * ( 1.0L - LD(v.qv_pws_large) ) + LD(v.qv_cost_cct_study_large) * LD(v.qv_pws_large));
        ++TotEval;
        om[27] = 0.0;
        ++TotEval;
        hours[27] = static_cast<double>(LD(v.qv_hrs_cct_study));
        ++TotEval;
    }
    // step 28, row 33: system_modify_cct_al
    calc[28] = static_cast<double>(LD(v.qv_b_modify_cct_al));
    ++TotEval;
    if (!(calc[28] <= 0.0)) {
        cost[28] = static_cast<double>(LD(v.qv_cct_modify_cost));
        ++TotEval;
        om[28] = static_cast<double>(LD(v.qv_cct_modify_cost_umra_om));
        ++TotEval;
    }
    // step 29, row 34: system_modify_cct_tl
    calc[29] = static_cast<double>(LD(v.qv_b_modify_cct_tl));
    ++TotEval;
    if (!(calc[29] <= 0.0)) {
        cost[29] = static_cast<double>(LD(v.qv_cct_modify_cost));
        ++TotEval;
        om[29] = static_cast<double>(LD(v.qv_cct_modify_cost_umra_om));
        ++TotEval;
    }
    // step 30, row 35: system_modify_cct_study_al
    calc[30] = static_cast<double>(LD(v.qv_b_cct_study_mod_al));
    ++TotEval;
    if (!(calc[30] <= 0.0)) {
        cost[30] = static_cast<double>(LD(v.qv_cost_cct_study_small) * ( 1.0L - LD(v.qv_pws_large) ) + LD(v.qv_cost_cct_study_large) * LD(v.qv_pws_large));
        ++TotEval;
        om[30] = 0.0;
        ++TotEval;
    }
    // step 31, row 36: system_modify_cct_study_tl
    calc[31] = static_cast<double>(LD(v.qv_b_cct_study_mod_tl));
    ++TotEval;
    if (!(calc[31] <= 0.0)) {
        cost[31] = static_cast<double>(( LD(v.qv_cost_cct_study_small) * ( 1.0L - LD(v.qv_pws_large) ) + LD(v.qv_cost_cct_study_large) * LD(v.qv_pws_large) ) / 2.0L);
        ++TotEval;
        om[31] = 0.0;
        ++TotEval;
    }
    // step 32, row 37: system_cct_existing
    cost[32] = static_cast<double>(LD(v.qv_cct_existing_cost) * LD(v.qv_pws_cct));
    ++TotEval;
    om[32] = static_cast<double>(LD(v.qv_cct_existing_cost) * LD(v.qv_pws_cct));
    ++TotEval;
    // step 33, row 38: system_cct_routine
    calc[33] = static_cast<double>(1.0L - ( 1.0L - LD(v.qv_b_install_cct) ) * ( 1.0L - LD(v.qv_b_modify_cct) ));
    ++TotEval;
    if (!(calc[33] <= 0.0)) {
        cost[33] = static_cast<double>(LD(v.qv_hrs_cct_routine) * LD(v.qv_rate_op));
        ++TotEval;
        om[33] = static_cast<double>(LD(v.qv_hrs_cct_routine) * LD(v.qv_rate_op));
        ++TotEval;
        hours[33] = static_cast<double>(LD(v.qv_hrs_cct_routine));
        ++TotEval;
    }
    // step 34, row 39: system_install_cct_recommendation
    calc[34] = static_cast<double>(LD(v.qv_b_cct_study_rec_install));
    ++TotEval;
    if (!(calc[34] <= 0.0)) {
        cost[34] = static_cast<double>(LD(v.qv_hrs_cct_recommend) * LD(v.qv_rate_op));
        ++TotEval;
        om[34] = 0.0;
        ++TotEval;
        hours[34] = static_cast<double>(LD(v.qv_hrs_cct_recommend));
        ++TotEval;
    }
    // step 35, row 40: system_modify_cct_recommendation
    calc[35] = static_cast<double>(LD(v.qv_b_cct_study_rec_mod));
    ++TotEval;
    if (!(calc[35] <= 0.0)) {
        cost[35] = static_cast<double>(LD(v.qv_hrs_cct_recommend) * LD(v.qv_rate_op));
        ++TotEval;
        om[35] = 0.0;
        ++TotEval;
    }
    // step 36, row 41: system_modify_cct_om
    calc[36] = static_cast<double>(LD(v.qv_b_modify_cct));
    ++TotEval;
    if (!(calc[36] <= 0.0)) {
        cost[36] = static_cast<double>(LD(v.qv_cct_modify_cost_umra_om));
        ++TotEval;
        om[36] = 0.0;
        ++TotEval;
    }
    // step 37, row 42: system_install_cct_p
    calc[37] = static_cast<double>(LD(v.qv_b_install_cct));
    ++TotEval;
    if (!(calc[37] <= 0.0)) {
        cost[37] = static_cast<double>(LD(v.qv_cct_install_cost_p));
        ++TotEval;
        om[37] = 0.0;
        ++TotEval;
    }
    // step 38, row 43: system_modify_cct_p
    calc[38] = static_cast<double>(LD(v.qv_b_modify_cct));
    ++TotEval;
    if (!(calc[38] <= 0.0)) {
        cost[38] = static_cast<double>(LD(v.qv_cct_modify_cost_p));
        ++TotEval;
        om[38] = 0.0;
        ++TotEval;
    }
    // step 39, row 44: system_install_cct_umra
    calc[39] = static_cast<double>(LD(v.qv_b_install_cct));
    ++TotEval;
    if (!(calc[39] <= 0.0)) {
        cost[39] = static_cast<double>(LD(v.qv_cct_install_cost_umra));
        ++TotEval;
        om[39] = 0.0;
        ++TotEval;
    }
    // step 40, row 45: system_modify_cct_umra
    calc[40] = static_cast<double>(LD(v.qv_b_modify_cct));
    ++TotEval;
    if (!(calc[40] <= 0.0)) {
        cost[40] = static_cast<double>(LD(v.qv_cct_modify_cost_umra));
        ++TotEval;
        om[40] = 0.0;
        ++TotEval;
    }
    // step 41, row 46: system_install_cct_first_year
    calc[41] = static_cast<double>(LD(v.qv_b_install_cct_mc));
    ++TotEval;
    if (!(calc[41] <= 0.0)) {
        cost[41] = static_cast<double>(LD(v.qv_numb_ep) * LD(v.qv_numb_wqp_samples) * LD(v.qv_cost_wqp_lab));
        ++TotEval;
        om[41] = 0.0;
        ++TotEval;
    }
    // step 42, row 47: system_modify_cct_first_year
    calc[42] = static_cast<double>(LD(v.qv_b_modify_cct_mc));
    ++TotEval;
    if (!(calc[42] <= 0.0)) {
        cost[42] = static_cast<double>(LD(v.qv_numb_ep) * LD(v.qv_numb_wqp_samples) * LD(v.qv_cost_wqp_lab));
        ++TotEval;
        om[42] = 0.0;
        ++TotEval;
    }
    // step 43, row 48: system_state_designated_tl
    calc[43] = static_cast<double>(LD(v.qv_b_state_cct_treatment_mod_tl));
    ++TotEval;
    if (!(calc[43] <= 0.0)) {
        cost[43] = static_cast<double>(LD(v.qv_hrs_cct_recommend) * LD(v.qv_rate_op) / 2.0L);
        ++TotEval;
        om[43] = 0.0;
        ++TotEval;
    }
    // step 44, row 49: system_state_designated_al
    calc[44] = static_cast<double>(LD(v.qv_b_state_cct_treatment_mod_al));
    ++TotEval;
    if (!(calc[44] <= 0.0)) {
        cost[44] = static_cast<double>(LD(v.qv_hrs_cct_recommend) * LD(v.qv_rate_op) / 2.0L);
        ++TotEval;
        om[44] = 0.0;
        ++TotEval;
    }
    // step 45, row 50: system_findfix
    calc[45] = static_cast<double>(LD(v.qv_b_findfix));
    ++TotEval;
    if (!(calc[45] <= 0.0)) {
        cost[45] = static_cast<double>(LD(v.qv_cct_findfix_cost));
        ++TotEval;
        om[45] = static_cast<double>(LD(v.qv_cct_findfix_cost_umra_om));
        ++TotEval;
    }
    // step 46, row 51: system_findfix_ancillary
    calc[46] = static_cast<double>(LD(v.qv_b_findfix));
    ++TotEval;
    if (!(calc[46] <= 0.0)) {
        cost[46] = static_cast<double>(LD(v.qv_numb_ep) * ( LD(v.qv_hrs_wqp_sample) * LD(v.qv_rate_op) + LD(v.qv_cost_wqp_lab) ));
        ++TotEval;
        om[46] = 0.0;
        ++TotEval;
        hours[46] = static_cast<double>(LD(v.qv_numb_ep) * LD(v.qv_hrs_wqp_sample));
        ++TotEval;
    }
    // step 47, row 52: system_findfix_p
    calc[47] = static_cast<double>(LD(v.qv_b_findfix));
    ++TotEval;
    if (!(calc[47] <= 0.0)) {
        cost[47] = static_cast<double>(LD(v.qv_cct_findfix_cost_p));
        ++TotEval;
        om[47] = 0.0;
        ++TotEval;
    }
    // step 48, row 53: system_findfix_umra
    calc[48] = static_cast<double>(LD(v.qv_b_findfix));
    ++TotEval;
    if (!(calc[48] <= 0.0)) {
        cost[48] = static_cast<double>(LD(v.qv_cct_findfix_cost_umra));
        ++TotEval;
        om[48] = 0.0;
        ++TotEval;
    }
    // step 49, row 54: system_findfix_sites
    cost[49] = static_cast<double>(LD(v.qv_numb_wqp_sites_added) * ( LD(v.qv_hrs_wqp_sample) * LD(v.qv_rate_op) + LD(v.qv_cost_wqp_lab) ));
    ++TotEval;
    om[49] = 0.0;
    ++TotEval;
    // step 50, row 57: system_lslr
    calc[50] = static_cast<double>(LD(v.qv_b_lslr_mand));
    ++TotEval;
    if (!(calc[50] <= 0.0)) {
        cost[50] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_cost_lslr_system) * ( 1.0L - LD(v.qv_pp_lslr_partial) ));
        ++TotEval;
        om[50] = 0.0;
        ++TotEval;
    }
    // step 51, row 58: hh_lslr
    calc[51] = static_cast<double>(LD(v.qv_b_lslr_mand));
    ++TotEval;
    if (!(calc[51] <= 0.0)) {
        cost[51] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_cost_lslr_hh) * LD(v.qv_pp_lslr_partial));
        ++TotEval;
        om[51] = 0.0;
        ++TotEval;
    }
    // step 52, row 59: system_lslr_one
    calc[52] = static_cast<double>(LD(v.qv_b_lslr_mand));
    ++TotEval;
    if (!(calc[52] <= 0.0)) {
        cost[52] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_cost_lslr_system) * ( 1.0L - LD(v.qv_pp_lslr_partial) ));
        ++TotEval;
        om[52] = 0.0;
        ++TotEval;
    }
    // step 53, row 60: hh_lslr_one
    calc[53] = static_cast<double>(LD(v.qv_b_lslr_mand));
    ++TotEval;
    if (!(calc[53] <= 0.0)) {
        cost[53] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_cost_lslr_hh) * LD(v.qv_pp_lslr_partial));
        ++TotEval;
        om[53] = 0.0;
        ++TotEval;
    }
    // step 54, row 61: system_lslr_two
    calc[54] = static_cast<double>(LD(v.qv_b_lslr_mand));
    ++TotEval;
    if (!(calc[54] <= 0.0)) {
        cost[54] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_cost_lslr_system) * ( 1.0L - LD(v.qv_pp_lslr_partial) ));
        ++TotEval;
        om[54] = 0.0;
        ++TotEval;
    }
    // step 55, row 62: hh_lslr_two
    calc[55] = static_cast<double>(LD(v.qv_b_lslr_mand));
    ++TotEval;
    if (!(calc[55] <= 0.0)) {
        cost[55] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_cost_lslr_hh) * LD(v.qv_pp_lslr_partial));
        ++TotEval;
        om[55] = 0.0;
        ++TotEval;
    }
    // step 56, row 63: system_lslr_three
    calc[56] = static_cast<double>(LD(v.qv_b_lslr_mand));
    ++TotEval;
    if (!(calc[56] <= 0.0)) {
        cost[56] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_cost_lslr_system) * ( 1.0L - LD(v.qv_pp_lslr_partial) ));
        ++TotEval;
        om[56] = 0.0;
        ++TotEval;
    }
    // step 57, row 64: hh_lslr_three
    calc[57] = static_cast<double>(LD(v.qv_b_lslr_mand));
    ++TotEval;
    if (!(calc[57] <= 0.0)) {
        cost[57] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_cost_lslr_hh) * LD(v.qv_pp_lslr_partial));
        ++TotEval;
        om[57] = 0.0;
        ++TotEval;
    }
    // step 58, row 65: system_lslr_bin1
    calc[58] = static_cast<double>(LD(v.qv_b_lslr_mand));
    ++TotEval;
    if (!(calc[58] <= 0.0)) {
        cost[58] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_cost_lslr_excavation));
        ++TotEval;
        om[58] = 0.0;
        ++TotEval;
    }
    // step 59, row 66: hh_lslr_bin1
    calc[59] = static_cast<double>(LD(v.qv_b_lslr_mand));
    ++TotEval;
    if (!(calc[59] <= 0.0)) {
        cost[59] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_cost_lslr_excavation) * LD(v.qv_pp_lslr_partial));
        ++TotEval;
        om[59] = 0.0;
        ++TotEval;
    }
    // step 60, row 67: system_lslr_vol
    calc[60] = static_cast<double>(LD(v.qv_b_lslr_vol));
    ++TotEval;
    if (!(calc[60] <= 0.0)) {
        cost[60] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_cost_lslr_system) * LD(v.qv_pp_lsl_replaced_vol_goal));
        ++TotEval;
        om[60] = 0.0;
        ++TotEval;
    }
    // step 61, row 68: hh_lslr_vol
    calc[61] = static_cast<double>(LD(v.qv_b_lslr_vol));
    ++TotEval;
    if (!(calc[61] <= 0.0)) {
        cost[61] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_cost_lslr_hh) * ( 1.0L - LD(v.qv_pp_lsl_replaced_vol_goal) ));
        ++TotEval;
        om[61] = 0.0;
        ++TotEval;
    }
    // step 62, row 69: system_lslr_requested
    calc[62] = static_cast<double>(LD(v.qv_b_lslr_requested));
    ++TotEval;
    if (!(calc[62] <= 0.0)) {
        cost[62] = static_cast<double>(LD(v.qv_num_lsl_requested) * LD(v.qv_cost_lslr_system));
        ++TotEval;
        om[62] = 0.0;
        ++TotEval;
    }
    // step 63, row 70: system_lslr_ancillary_mand
    calc[63] = static_cast<double>(LD(v.qv_b_lslr_mand));
    ++TotEval;
    if (!(calc[63] <= 0.0)) {
        cost[63] = static_cast<double>(LD(v.qv_num_lsl_replace) * ( LD(v.qv_hrs_lslr_notice) * LD(v.qv_rate_op) + LD(v.qv_cost_lslr_flush_kit) ));
        ++TotEval;
        om[63] = 0.0;
        ++TotEval;
        hours[63] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_hrs_lslr_notice));
        ++TotEval;
    }
    // step 64, row 71: system_lslr_ancillary_vol
    calc[64] = static_cast<double>(LD(v.qv_b_lslr_vol));
    ++TotEval;
    if (!(calc[64] <= 0.0)) {
        cost[64] = static_cast<double>(LD(v.qv_num_lsl_replace) * ( LD(v.qv_hrs_lslr_notice) * LD(v.qv_rate_op) + LD(v.qv_cost_lslr_flush_kit) ));
        ++TotEval;
        om[64] = 0.0;
        ++TotEval;
    }
    // step 65, row 72: system_lslr_ancillary_req
    calc[65] = static_cast<double>(LD(v.qv_b_lslr_requested));
    ++TotEval;
    if (!(calc[65] <= 0.0)) {
        cost[65] = static_cast<double>(LD(v.qv_num_lsl_requested) * LD(v.qv_hrs_lslr_notice) * LD(v.qv_rate_op));
        ++TotEval;
        om[65] = 0.0;
        ++TotEval;
    }
    // step 66, row 73: system_lslr_failure
    calc[66] = static_cast<double>(1.0L - ( 1.0L - LD(v.qv_fail_nm1) ) * ( 1.0L - LD(v.qv_fail_nm2) ));
    ++TotEval;
    if (!(calc[66] <= 0.0)) {
        cost[66] = static_cast<double>(LD(v.qv_hh_remain_lsl) * LD(v.qv_cost_pe_mailing) + LD(v.qv_hrs_pe_prep) * LD(v.qv_rate_op));
        ++TotEval;
        om[66] = 0.0;
        ++TotEval;
    }
    // step 67, row 75: system_lslr_paper
    calc[67] = static_cast<double>(LD(v.qv_p_lsl));
    ++TotEval;
    if (!(calc[67] <= 0.0)) {
        cost[67] = static_cast<double>(LD(v.qv_num_lsl_paper) * LD(v.qv_cost_paper_check));
        ++TotEval;
        om[67] = 0.0;
        ++TotEval;
    }
    // step 68, row 76: system_lslr_study
    calc[68] = static_cast<double>(LD(v.qv_b_lslr_study));
    ++TotEval;
    if (!(calc[68] <= 0.0)) {
        cost[68] = static_cast<double>(LD(v.qv_hrs_lslr_plan) * LD(v.qv_rate_op) / 2.0L);
        ++TotEval;
        om[68] = 0.0;
        ++TotEval;
    }
    // step 69, row 77: system_lslr_remaining_notice
    calc[69] = static_cast<double>(LD(v.qv_p_lsl));
    ++TotEval;
    if (!(calc[69] <= 0.0)) {
        cost[69] = static_cast<double>(LD(v.qv_num_lsl_remain) * LD(v.qv_cost_postage));
        ++TotEval;
        om[69] = 0.0;
        ++TotEval;
    }
    // step 70, row 78: system_lslr_pickup
    calc[70] = static_cast<double>(LD(v.qv_b_lslr_mand));
    ++TotEval;
    if (!(calc[70] <= 0.0)) {
        cost[70] = static_cast<double>(LD(v.qv_num_lsl_replace) * LD(v.qv_pp_hh_return_samp) * ( LD(v.qv_cost_pickup_samp) + LD(v.qv_cost_commercial_lab) ));
        ++TotEval;
        om[70] = 0.0;
        ++TotEval;
    }
    // step 71, row 80: system_pou
    calc[71] = static_cast<double>(LD(v.qv_b_install_pou));
    ++TotEval;
    if (!(calc[71] <= 0.0)) {
        cost[71] = static_cast<double>(LD(v.qv_system_pou) * LD(v.qv_pws_pop) / LD(v.qv_numb_hh) * LD(v.qv_annual_pou_cost_hh));
        ++TotEval;
        om[71] = static_cast<double>(LD(v.qv_system_pou) * LD(v.qv_pws_pop) / LD(v.qv_numb_hh) * LD(v.qv_annual_pou_cost_hh));
        ++TotEval;
    }
    // step 72, row 81: system_pou_ancillary
    calc[72] = static_cast<double>(LD(v.qv_b_install_pou));
    ++TotEval;
    if (!(calc[72] <= 0.0)) {
        cost[72] = static_cast<double>(LD(v.qv_hrs_pou_admin) * LD(v.qv_rate_op));
        ++TotEval;
        om[72] = 0.0;
        ++TotEval;
        hours[72] = static_cast<double>(LD(v.qv_hrs_pou_admin));
        ++TotEval;
    }
    // step 73, row 82: system_pou_study
    calc[73] = static_cast<double>(LD(v.qv_b_pou_study));
    ++TotEval;
    if (!(calc[73] <= 0.0)) {
        cost[73] = static_cast<double>(LD(v.qv_hrs_pou_admin) * LD(v.qv_rate_op) * 2.0L);
        ++TotEval;
        om[73] = 0.0;
        ++TotEval;
        hours[73] = static_cast<double>(LD(v.qv_hrs_pou_admin) * 2.0L);
        ++TotEval;
    }
    // step 74, row 83: system_pou_sampling
    calc[74] = static_cast<double>(LD(v.qv_b_install_pou));
    ++TotEval;
    if (!(calc[74] <= 0.0)) {
        cost[74] = static_cast<double>(LD(v.qv_numb_tap_samples) * LD(v.qv_cost_tap_lab));
        ++TotEval;
        om[74] = 0.0;
        ++TotEval;
    }
    // step 75, row 85: system_public_education
    calc[75] = static_cast<double>(1.0L - ( 1.0L - LD(v.qv_b_lslr_mand) ) * ( 1.0L - LD(v.qv_p_lead_ale) ));
    ++TotEval;
    if (!(calc[75] <= 0.0)) {
        cost[75] = static_cast<double>(LD(v.qv_pws_pop) / LD(v.qv_numb_hh) * LD(v.qv_cost_pe_mailing) + LD(v.qv_hrs_pe_prep) * LD(v.qv_rate_op));
        ++TotEval;
        om[75] = 0.0;
        ++TotEval;
        hours[75] = static_cast<double>(LD(v.qv_hrs_pe_prep));
        ++TotEval;
    }
    // step 76, row 86: system_pe_consumer_notice
    cost[76] = static_cast<double>(LD(v.qv_numb_samp_customer) * ( LD(v.qv_hrs_notice_letter) * LD(v.qv_rate_op) + LD(v.qv_cost_postage) ));
    ++TotEval;
    om[76] = 0.0;
    ++TotEval;
    // step 77, row 87: system_pe_lsl_notice
    calc[77] = static_cast<double>(LD(v.qv_p_lsl));
    ++TotEval;
    if (!(calc[77] <= 0.0)) {
        cost[77] = static_cast<double>(LD(v.qv_hh_remain_lsl) * LD(v.qv_cost_postage));
        ++TotEval;
        om[77] = 0.0;
        ++TotEval;
    }
    // step 78, row 88: system_pe_tl_outreach
    cost[78] = static_cast<double>(LD(v.qv_pws_pop) / LD(v.qv_numb_hh) * LD(v.qv_cost_pe_mailing) / 4.0L);
    ++TotEval;
    om[78] = 0.0;
    ++TotEval;
    // step 79, row 89: system_pe_health_agencies
    cost[79] = static_cast<double>(LD(v.qv_numb_quor_other_org) * LD(v.qv_hrs_notice_letter) * LD(v.qv_rate_op));
    ++TotEval;
    om[79] = 0.0;
    ++TotEval;
    // step 80, row 90: system_pe_partners
    cost[80] = static_cast<double>(LD(v.qv_numb_ha) * LD(v.qv_cost_pe_mailing) * 20.0L);
    ++TotEval;
    om[80] = 0.0;
    ++TotEval;
    // step 81, row 91: system_pe_ntncws
    cost[81] = static_cast<double>(LD(v.qv_hrs_notice_letter) * LD(v.qv_rate_op) * 4.0L);
    ++TotEval;
    om[81] = 0.0;
    ++TotEval;
    // step 82, row 93: system_school_sampling
    calc[82] = static_cast<double>(LD(v.qv_school_1a));
    ++TotEval;
    if (!(calc[82] <= 0.0)) {
        cost[82] = static_cast<double>(( LD(v.qv_numb_elem_schools_pub) + LD(v.qv_numb_elem_schools_priv) + LD(v.qv_numb_daycares) ) * ( LD(v.qv_hrs_school_sample) * LD(v.qv_rate_op) + 5.0L * LD(v.qv_cost_tap_lab) ));
        ++TotEval;
        om[82] = 0.0;
        ++TotEval;
    }
    // step 83, row 94: system_school_sampling_secondary
    calc[83] = static_cast<double>(LD(v.qv_school_1b));
    ++TotEval;
    if (!(calc[83] <= 0.0)) {
        cost[83] = static_cast<double>(( LD(v.qv_numb_second_schools_pub) + LD(v.qv_numb_second_schools_priv) ) * ( LD(v.qv_hrs_school_sample) * LD(v.qv_rate_op) + 5.0L * LD(v.qv_cost_tap_lab) ) * 0.25L);
        ++TotEval;
        om[83] = 0.0;
        ++TotEval;
    }
    // step 84, row 95: system_school_followup
    calc[84] = static_cast<double>(LD(v.qv_school_3a));
    ++TotEval;
    if (!(calc[84] <= 0.0)) {
        cost[84] = static_cast<double>(( LD(v.qv_numb_elem_schools_pub) + LD(v.qv_numb_daycares) ) * LD(v.qv_pp_above_al_bin_one) * LD(v.qv_hrs_school_followup) * LD(v.qv_rate_op));
        ++TotEval;
        om[84] = 0.0;
        ++TotEval;
        hours[84] = static_cast<double>(LD(v.qv_hrs_school_followup));
        ++TotEval;
    }
    // step 85, row 96: system_school_sampling_mandatory
    calc[85] = static_cast<double>(LD(v.qv_school_3b));
    ++TotEval;
    if (!(calc[85] <= 0.0)) {
        cost[85] = static_cast<double>(( LD(v.qv_numb_elem_schools_pub) + LD(v.qv_numb_elem_schools_priv) ) * ( LD(v.qv_hrs_school_sample) * LD(v.qv_rate_op) + 5.0L * LD(v.qv_cost_tap_lab) ));
        ++TotEval;
        om[85] = 0.0;
        ++TotEval;
    }
    // step 86, row 97: system_school_childcare
    calc[86] = static_cast<double>(LD(v.qv_school_3c));
    ++TotEval;
    if (!(calc[86] <= 0.0)) {
        cost[86] = static_cast<double>(LD(v.qv_numb_daycares) * ( LD(v.qv_hrs_school_sample) * LD(v.qv_rate_op) + 2.0L * LD(v.qv_cost_tap_lab) ));
        ++TotEval;
        om[86] = 0.0;
        ++TotEval;
    }
    // step 87, row 98: system_school_outreach
    calc[87] = static_cast<double>(LD(v.qv_b_state_one));
    ++TotEval;
    if (!(calc[87] <= 0.0)) {
        cost[87] = static_cast<double>(LD(v.qv_numb_elem_schools_pub) * LD(v.qv_cost_pe_mailing) * 10.0L);
        ++TotEval;
        om[87] = 0.0;
        ++TotEval;
    }
    // step 88, row 99: system_school_followup_state
    calc[88] = static_cast<double>(LD(v.qv_b_state_two));
    ++TotEval;
    if (!(calc[88] <= 0.0)) {
        cost[88] = static_cast<double>(LD(v.qv_numb_elem_schools_pub) * LD(v.qv_hrs_school_followup) * LD(v.qv_rate_op) / 10.0L);
        ++TotEval;
        om[88] = 0.0;
        ++TotEval;
    }
    // step 89, row 100: system_school_mandatory_b
    calc[89] = static_cast<double>(LD(v.qv_school_3d));
    ++TotEval;
    if (!(calc[89] <= 0.0)) {
        cost[89] = static_cast<double>(( LD(v.qv_numb_second_schools_pub) + LD(v.qv_numb_second_schools_priv) ) * ( LD(v.qv_hrs_school_sample) * LD(v.qv_rate_op) + 5.0L * LD(v.qv_cost_tap_lab) ));
        ++TotEval;
        om[89] = 0.0;
        ++TotEval;
    }
    // step 90, row 101: system_school_program_5a
    calc[90] = static_cast<double>(LD(v.qv_school_5a));
    ++TotEval;
    if (!(calc[90] <= 0.0)) {
        cost[90] = static_cast<double>(LD(v.qv_numb_elem_schools_pub) * LD(v.qv_hrs_school_sample) * LD(v.qv_rate_op));
        ++TotEval;
        om[90] = 0.0;
        ++TotEval;
    }
    // step 91, row 102: system_school_program_5b
    calc[91] = static_cast<double>(LD(v.qv_school_5b));
    ++TotEval;
    if (!(calc[91] <= 0.0)) {
        cost[91] = static_cast<double>(LD(v.qv_numb_daycares) * LD(v.qv_hrs_school_sample) * LD(v.qv_rate_op));
        ++TotEval;
        om[91] = 0.0;
        ++TotEval;
    }
    // step 92, row 104: system_admin_recordkeeping
    cost[92] = static_cast<double>(LD(v.qv_hrs_admin_record) * LD(v.qv_rate_op));
    ++TotEval;
    om[92] = static_cast<double>(LD(v.qv_hrs_admin_record) * LD(v.qv_rate_op));
    ++TotEval;
    hours[92] = static_cast<double>(LD(v.qv_hrs_admin_record));
    ++TotEval;
    // step 93, row 105: system_admin_reporting
    cost[93] = static_cast<double>(( LD(v.qv_hrs_admin_report) + LD(v.qv_hrs_admin_certify) ) * LD(v.qv_rate_op));
    ++TotEval;
    om[93] = static_cast<double>(0.0L);
    ++TotEval;
    hours[93] = static_cast<double>(LD(v.qv_hrs_admin_report) + LD(v.qv_hrs_admin_certify));
    ++TotEval;
    // step 94, row 106: system_admin_ntncws
    cost[94] = static_cast<double>(LD(v.qv_hrs_admin_posting) * LD(v.qv_rate_op));
    ++TotEval;
    om[94] = 0.0;
    ++TotEval;
    // step 95, row 107: system_admin_lsl_reporting
    calc[95] = static_cast<double>(1.0L - ( 1.0L - LD(v.qv_b_lslr_mand) ) * ( 1.0L - LD(v.qv_b_lslr_vol) ));
    ++TotEval;
    if (!(calc[95] <= 0.0)) {
        cost[95] = static_cast<double>(LD(v.qv_hrs_lslr_report) * LD(v.qv_rate_op));
        ++TotEval;
        om[95] = 0.0;
        ++TotEval;
        hours[95] = static_cast<double>(LD(v.qv_hrs_lslr_report));
        ++TotEval;
    }
    // step 96, row 108: system_admin_ccr
    cost[96] = static_cast<double>(LD(v.qv_hrs_admin_posting) * LD(v.qv_rate_op));
    ++TotEval;
    om[96] = 0.0;
    ++TotEval;
    hours[96] = static_cast<double>(LD(v.qv_hrs_admin_posting));
    ++TotEval;
    // step 97, row 109: system_admin_training
    cost[97] = static_cast<double>(LD(v.qv_hrs_admin_training) * LD(v.qv_rate_op));
    ++TotEval;
    om[97] = 0.0;
    ++TotEval;
    // step 98, row 110: system_admin_certify_ntncws
    cost[98] = static_cast<double>(LD(v.qv_hrs_admin_certify) * LD(v.qv_rate_op));
    ++TotEval;
    om[98] = 0.0;
    ++TotEval;
    // step 99, row 111: system_admin_reserved
    cost[99] = static_cast<double>(LD(v.qv_hrs_admin_record) * LD(v.qv_rate_op));
    ++TotEval;
    om[99] = 0.0;
    ++TotEval;
    // step 101, row 113: state_review_lsl_reporting
    calc[101] = static_cast<double>(1.0L - ( 1.0L - LD(v.qv_b_lslr_mand) ) * ( 1.0L - LD(v.qv_b_lslr_vol) ));
    ++TotEval;
    if (!(calc[101] <= 0.0)) {
        cost[101] = static_cast<double>(LD(v.qv_hrs_lslr_report) * LD(v.qv_rate_js) / 2.0L);
        ++TotEval;
        om[101] = 0.0;
        ++TotEval;
        hours[101] = static_cast<double>(LD(v.qv_hrs_lslr_report) / 2.0L);
        ++TotEval;
    }
}

void TQuellCompiledCostOption::_EvaluateState(int Yr) {
    (void)Yr;
    _Reset(true);
    _LoadVars();
    [[maybe_unused]] const _VariablesRecOPTION& v = _Variables;
    [[maybe_unused]] double* const calc = _CalcCost.data();
    [[maybe_unused]] double* const cost = _Cost.data();
    [[maybe_unused]] double* const om = _OM.data();
    [[maybe_unused]] double* const hours = _Hours.data();
    // step 2, row 5: state_inventory_review
    cost[2] = static_cast<double>(LD(v.qv_hrs_state_inventory) * LD(v.qv_rate_js));
    ++TotEval;
    om[2] = 0.0;
    ++TotEval;
    hours[2] = static_cast<double>(LD(v.qv_hrs_state_inventory));
    ++TotEval;
    // step 3, row 6: state_lslr_plan_review
    cost[3] = static_cast<double>(LD(v.qv_hrs_state_plan_review) * LD(v.qv_rate_js));
    ++TotEval;
    om[3] = 0.0;
    ++TotEval;
    // step 4, row 7: state_admin_rule
    cost[4] = static_cast<double>(LD(v.qv_hrs_state_admin) * LD(v.qv_rate_js));
    ++TotEval;
    om[4] = 0.0;
    ++TotEval;
    hours[4] = static_cast<double>(LD(v.qv_hrs_state_admin));
    ++TotEval;
    // step 6, row 9: state_school_program
    cost[6] = static_cast<double>(LD(v.qv_hrs_state_school) * LD(v.qv_rate_js));
    ++TotEval;
    om[6] = 0.0;
    ++TotEval;
    // step 7, row 10: state_sampling_plan_review
    cost[7] = static_cast<double>(LD(v.qv_hrs_state_review_tap) * LD(v.qv_rate_js));
    ++TotEval;
    om[7] = 0.0;
    ++TotEval;
    hours[7] = static_cast<double>(LD(v.qv_hrs_state_review_tap));
    ++TotEval;
    // step 8, row 11: state_cct_designation
    cost[8] = static_cast<double>(LD(v.qv_hrs_state_review_cct) * LD(v.qv_rate_js));
    ++TotEval;
    om[8] = 0.0;
    ++TotEval;
    hours[8] = static_cast<double>(LD(v.qv_hrs_state_review_cct));
    ++TotEval;
    // step 9, row 12: state_findfix_review
    cost[9] = static_cast<double>(LD(v.qv_hrs_state_data) * LD(v.qv_rate_js));
    ++TotEval;
    om[9] = 0.0;
    ++TotEval;
    // step 100, row 112: state_admin_reporting
    cost[100] = static_cast<double>(LD(v.qv_hrs_state_data) * LD(v.qv_rate_js) * 2.0L);
    ++TotEval;
    om[100] = 0.0;
    ++TotEval;
    hours[100] = static_cast<double>(LD(v.qv_hrs_state_data) * 2.0L);
    ++TotEval;
}

std::string TQuellCompiledCostOption::_DumpVars() {
    std::string s;
    [[maybe_unused]] const _VariablesRecOPTION& v = _Variables;
    dumpLine(s, "annual_pou_cost_hh", v.qv_annual_pou_cost_hh);
    dumpLine(s, "b_cct_study_install", v.qv_b_cct_study_install);
    dumpLine(s, "b_cct_study_mod_al", v.qv_b_cct_study_mod_al);
    dumpLine(s, "b_cct_study_mod_tl", v.qv_b_cct_study_mod_tl);
    dumpLine(s, "b_cct_study_rec_install", v.qv_b_cct_study_rec_install);
    dumpLine(s, "b_cct_study_rec_mod", v.qv_b_cct_study_rec_mod);
    dumpLine(s, "b_findfix", v.qv_b_findfix);
    dumpLine(s, "b_install_cct", v.qv_b_install_cct);
    dumpLine(s, "b_install_cct_mc", v.qv_b_install_cct_mc);
    dumpLine(s, "b_install_pou", v.qv_b_install_pou);
    dumpLine(s, "b_lslr_mand", v.qv_b_lslr_mand);
    dumpLine(s, "b_lslr_requested", v.qv_b_lslr_requested);
    dumpLine(s, "b_lslr_study", v.qv_b_lslr_study);
    dumpLine(s, "b_lslr_vol", v.qv_b_lslr_vol);
    dumpLine(s, "b_modify_cct", v.qv_b_modify_cct);
    dumpLine(s, "b_modify_cct_al", v.qv_b_modify_cct_al);
    dumpLine(s, "b_modify_cct_mc", v.qv_b_modify_cct_mc);
    dumpLine(s, "b_modify_cct_tl", v.qv_b_modify_cct_tl);
    dumpLine(s, "b_pou_study", v.qv_b_pou_study);
    dumpLine(s, "b_state_cct_treatment_mod_al", v.qv_b_state_cct_treatment_mod_al);
    dumpLine(s, "b_state_cct_treatment_mod_tl", v.qv_b_state_cct_treatment_mod_tl);
    dumpLine(s, "b_state_one", v.qv_b_state_one);
    dumpLine(s, "b_state_two", v.qv_b_state_two);
    dumpLine(s, "cct_existing_cost", v.qv_cct_existing_cost);
    dumpLine(s, "cct_findfix_cost", v.qv_cct_findfix_cost);
    dumpLine(s, "cct_findfix_cost_p", v.qv_cct_findfix_cost_p);
    dumpLine(s, "cct_findfix_cost_umra", v.qv_cct_findfix_cost_umra);
    dumpLine(s, "cct_findfix_cost_umra_om", v.qv_cct_findfix_cost_umra_om);
    dumpLine(s, "cct_install_cost", v.qv_cct_install_cost);
    dumpLine(s, "cct_install_cost_p", v.qv_cct_install_cost_p);
    dumpLine(s, "cct_install_cost_umra", v.qv_cct_install_cost_umra);
    dumpLine(s, "cct_install_cost_umra_om", v.qv_cct_install_cost_umra_om);
    dumpLine(s, "cct_modify_cost", v.qv_cct_modify_cost);
    dumpLine(s, "cct_modify_cost_p", v.qv_cct_modify_cost_p);
    dumpLine(s, "cct_modify_cost_umra", v.qv_cct_modify_cost_umra);
    dumpLine(s, "cct_modify_cost_umra_om", v.qv_cct_modify_cost_umra_om);
    dumpLine(s, "cost_cct_study_large", v.qv_cost_cct_study_large);
    dumpLine(s, "cost_cct_study_small", v.qv_cost_cct_study_small);
    dumpLine(s, "cost_commercial_lab", v.qv_cost_commercial_lab);
    dumpLine(s, "cost_inventory_check", v.qv_cost_inventory_check);
    dumpLine(s, "cost_inventory_per_conn", v.qv_cost_inventory_per_conn);
    dumpLine(s, "cost_lslr_excavation", v.qv_cost_lslr_excavation);
    dumpLine(s, "cost_lslr_flush_kit", v.qv_cost_lslr_flush_kit);
    dumpLine(s, "cost_lslr_hh", v.qv_cost_lslr_hh);
    dumpLine(s, "cost_lslr_system", v.qv_cost_lslr_system);
    dumpLine(s, "cost_paper_check", v.qv_cost_paper_check);
    dumpLine(s, "cost_pe_mailing", v.qv_cost_pe_mailing);
    dumpLine(s, "cost_pickup_samp", v.qv_cost_pickup_samp);
    dumpLine(s, "cost_postage", v.qv_cost_postage);
    dumpLine(s, "cost_source_lab", v.qv_cost_source_lab);
    dumpLine(s, "cost_tap_lab", v.qv_cost_tap_lab);
    dumpLine(s, "cost_wqp_lab", v.qv_cost_wqp_lab);
    dumpLine(s, "fail_nm1", v.qv_fail_nm1);
    dumpLine(s, "fail_nm2", v.qv_fail_nm2);
    dumpLine(s, "hh_remain_lsl", v.qv_hh_remain_lsl);
    dumpLine(s, "hrs_admin_certify", v.qv_hrs_admin_certify);
    dumpLine(s, "hrs_admin_posting", v.qv_hrs_admin_posting);
    dumpLine(s, "hrs_admin_record", v.qv_hrs_admin_record);
    dumpLine(s, "hrs_admin_report", v.qv_hrs_admin_report);
    dumpLine(s, "hrs_admin_training", v.qv_hrs_admin_training);
    dumpLine(s, "hrs_cct_recommend", v.qv_hrs_cct_recommend);
    dumpLine(s, "hrs_cct_routine", v.qv_hrs_cct_routine);
    dumpLine(s, "hrs_cct_study", v.qv_hrs_cct_study);
    dumpLine(s, "hrs_inventory", v.qv_hrs_inventory);
    dumpLine(s, "hrs_lslr_notice", v.qv_hrs_lslr_notice);
    dumpLine(s, "hrs_lslr_plan", v.qv_hrs_lslr_plan);
    dumpLine(s, "hrs_lslr_report", v.qv_hrs_lslr_report);
    dumpLine(s, "hrs_notice_letter", v.qv_hrs_notice_letter);
    dumpLine(s, "hrs_pe_prep", v.qv_hrs_pe_prep);
    dumpLine(s, "hrs_pou_admin", v.qv_hrs_pou_admin);
    dumpLine(s, "hrs_school_followup", v.qv_hrs_school_followup);
    dumpLine(s, "hrs_school_sample", v.qv_hrs_school_sample);
    dumpLine(s, "hrs_source_review", v.qv_hrs_source_review);
    dumpLine(s, "hrs_source_sample", v.qv_hrs_source_sample);
    dumpLine(s, "hrs_state_admin", v.qv_hrs_state_admin);
    dumpLine(s, "hrs_state_data", v.qv_hrs_state_data);
    dumpLine(s, "hrs_state_inventory", v.qv_hrs_state_inventory);
    dumpLine(s, "hrs_state_plan_review", v.qv_hrs_state_plan_review);
    dumpLine(s, "hrs_state_review_cct", v.qv_hrs_state_review_cct);
    dumpLine(s, "hrs_state_review_tap", v.qv_hrs_state_review_tap);
    dumpLine(s, "hrs_state_school", v.qv_hrs_state_school);
    dumpLine(s, "hrs_tap_sample", v.qv_hrs_tap_sample);
    dumpLine(s, "hrs_tap_site_plan", v.qv_hrs_tap_site_plan);
    dumpLine(s, "hrs_wqp_sample", v.qv_hrs_wqp_sample);
    dumpLine(s, "num_lsl_paper", v.qv_num_lsl_paper);
    dumpLine(s, "num_lsl_remain", v.qv_num_lsl_remain);
    dumpLine(s, "num_lsl_replace", v.qv_num_lsl_replace);
    dumpLine(s, "num_lsl_requested", v.qv_num_lsl_requested);
    dumpLine(s, "num_vol_leadtap_samples_per_k", v.qv_num_vol_leadtap_samples_per_k);
    dumpLine(s, "numb_conn", v.qv_numb_conn);
    dumpLine(s, "numb_daycares", v.qv_numb_daycares);
    dumpLine(s, "numb_elem_schools_priv", v.qv_numb_elem_schools_priv);
    dumpLine(s, "numb_elem_schools_pub", v.qv_numb_elem_schools_pub);
    dumpLine(s, "numb_ep", v.qv_numb_ep);
    dumpLine(s, "numb_ha", v.qv_numb_ha);
    dumpLine(s, "numb_hh", v.qv_numb_hh);
    dumpLine(s, "numb_quor_other_org", v.qv_numb_quor_other_org);
    dumpLine(s, "numb_reduced_tap", v.qv_numb_reduced_tap);
    dumpLine(s, "numb_reduced_wqp", v.qv_numb_reduced_wqp);
    dumpLine(s, "numb_samp_customer", v.qv_numb_samp_customer);
    dumpLine(s, "numb_second_schools_priv", v.qv_numb_second_schools_priv);
    dumpLine(s, "numb_second_schools_pub", v.qv_numb_second_schools_pub);
    dumpLine(s, "numb_tap_samples", v.qv_numb_tap_samples);
    dumpLine(s, "numb_tap_samples_reduced", v.qv_numb_tap_samples_reduced);
    dumpLine(s, "numb_wqp_samples", v.qv_numb_wqp_samples);
    dumpLine(s, "numb_wqp_sites_added", v.qv_numb_wqp_sites_added);
    dumpLine(s, "numb_wqp_sites_added_prev", v.qv_numb_wqp_sites_added_prev);
    dumpLine(s, "p_copper_ale", v.qv_p_copper_ale);
    dumpLine(s, "p_inventory", v.qv_p_inventory);
    dumpLine(s, "p_lead_ale", v.qv_p_lead_ale);
    dumpLine(s, "p_lsl", v.qv_p_lsl);
    dumpLine(s, "p_source_chng", v.qv_p_source_chng);
    dumpLine(s, "p_source_sig", v.qv_p_source_sig);
    dumpLine(s, "p_spec_req", v.qv_p_spec_req);
    dumpLine(s, "p_tap_annual", v.qv_p_tap_annual);
    dumpLine(s, "p_tap_nine", v.qv_p_tap_nine);
    dumpLine(s, "p_tap_triennial", v.qv_p_tap_triennial);
    dumpLine(s, "p_vol_leadtap_prog", v.qv_p_vol_leadtap_prog);
    dumpLine(s, "p_wqp_annual", v.qv_p_wqp_annual);
    dumpLine(s, "p_wqp_six_red", v.qv_p_wqp_six_red);
    dumpLine(s, "pp_above_al_bin_one", v.qv_pp_above_al_bin_one);
    dumpLine(s, "pp_hh_return_samp", v.qv_pp_hh_return_samp);
    dumpLine(s, "pp_inventory_unknown", v.qv_pp_inventory_unknown);
    dumpLine(s, "pp_lsl_replaced_vol_goal", v.qv_pp_lsl_replaced_vol_goal);
    dumpLine(s, "pp_lslr_partial", v.qv_pp_lslr_partial);
    dumpLine(s, "pws_cct", v.qv_pws_cct);
    dumpLine(s, "pws_large", v.qv_pws_large);
    dumpLine(s, "pws_pop", v.qv_pws_pop);
    dumpLine(s, "rate_js", v.qv_rate_js);
    dumpLine(s, "rate_op", v.qv_rate_op);
    dumpLine(s, "school_1a", v.qv_school_1a);
    dumpLine(s, "school_1b", v.qv_school_1b);
    dumpLine(s, "school_3a", v.qv_school_3a);
    dumpLine(s, "school_3b", v.qv_school_3b);
    dumpLine(s, "school_3c", v.qv_school_3c);
    dumpLine(s, "school_3d", v.qv_school_3d);
    dumpLine(s, "school_5a", v.qv_school_5a);
    dumpLine(s, "school_5b", v.qv_school_5b);
    dumpLine(s, "system_pou", v.qv_system_pou);
    return s;
}

// ---------------------------------------------------------------------------

const CompiledCostStamp& compiledCostStamp() { return kStamp; }

std::unique_ptr<TQuellCompiledCost> newCompiledCostBaseline() { return std::make_unique<TQuellCompiledCostBaseline>(); }

std::unique_ptr<TQuellCompiledCost> newCompiledCostOption() { return std::make_unique<TQuellCompiledCostOption>(); }

int compiledCostUpperBound() { return kStoreUpperBound; }

}  // namespace quor
